@echo off
rem Drop your game folder on this file: it converts the music with
rem --parse-xmi, the way that comes out right, and waits before it closes.
"%~dp0halvmt32.exe" --parse-xmi -- "%~1"
echo.
echo Press a key to close this window.
pause > nul
