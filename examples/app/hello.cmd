@echo off
echo Hello from the Zuk demo application.
pause
