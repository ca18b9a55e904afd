#pragma once
// Low-level file writing shared by the code that replaces files in place
// (settings files, the unscrambled database): they write a temporary file
// beside the file being replaced and rename it over, so a crash never leaves half a file.
#include <cstddef>
#include <string>
#include <vector>

// Writes all n bytes to fd, retrying after interruptions; false on any failure.
bool WriteAll(int fd, const char* data, size_t n);

// The names in the folder open at `dirFd` ("." and ".." left out), for the
// callers that then stat, open or remove them relative to that descriptor,
// so a folder swapped for a link meanwhile is never followed. `dirFd` stays
// open and the caller's own. False when the folder cannot be read.
bool FolderEntryNames(int dirFd, std::vector<std::string>& names);
