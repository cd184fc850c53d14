# Copies the text INPUT to OUTPUT with Windows line ends (CR LF), for the
# Windows package, whose users read it in a Windows editor.
# Run with: cmake -DINPUT=<file> -DOUTPUT=<file> -P crlf_text.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
