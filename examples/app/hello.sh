#!/bin/sh
echo "Hello from the Zuk demo application."
