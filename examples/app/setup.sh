#!/bin/sh
# Run by the installer after extraction (the script's Setup line).
echo "setup.sh runs in $(pwd)"
echo "setup.sh was given: $*"
echo "the installer is: $sfxname"
