@echo off
rem Run by the Windows installer after extraction (the script's Setup line).
echo setup.cmd runs in %CD%> setup-ran.txt
echo setup.cmd was given: %*>> setup-ran.txt
echo the installer is: %sfxname%>> setup-ran.txt
