#pragma once
// The JAR phase's thread routine for DecoderArchiveExtraction: runs a
// JarUnpacker over a JarUnpackState; the exit code is its result.
#include <windows.h>

DWORD WINAPI RunJarUnpackerThread(void* state);
