#pragma once
// Files and folders that hold the user's data (logs, work copies of the
// address book, settings files with passwords or tokens, temporaries of an
// export) belong to the user alone: files 0600, folders 0700, whatever the
// umask. Only what the caller creates is made so; a file the user chose the
// place of (an export) gets the user's umask once it is complete.
#include <QString>

#include <cstdio>
#include <sys/types.h>

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// open() with O_CREAT and mode 0600 added to `flags` (which carry the access
// mode, O_TRUNC, O_APPEND, O_EXCL as wanted). An existing file of this user
// that others may read or write loses the group and other bits. -1 (errno
// set) on failure.
int OpenPrivateFile(const QString& path, int flags);

// The same as a stream; `mode` is an fopen mode of "w", "a" or "r+" with
// optional "b", "x" (O_EXCL) and "e" (close-on-exec, always given). Null on
// failure.
std::FILE* OpenPrivateStream(const QString& path, const char* mode);

// Makes `path` an empty private file (emptied when it exists), for a writer
// that opens it by name afterwards and keeps its mode. False on failure.
bool CreatePrivateEmptyFile(const QString& path);

// A folder path as the folder creators read it: "\" as "/", trailing
// separators dropped (a lone "/" stays).
QString FolderPathToCreate(const QString& path);

// Creates the folder and its missing parents (read by FolderPathToCreate);
// each folder it creates is 0700. Existing folders keep
// their mode. True when the folder exists afterwards.
bool CreatePrivateFolder(const QString& path);

// Drops the group and other bits of one file or folder of this user. A
// symbolic link is left alone (never followed), and so is anything that is
// neither a file nor a folder or belongs to somebody else. True also when
// there was nothing to do (or no such path); false when a change failed.
bool NarrowToOwner(const QString& path);

// NarrowToOwner for a folder and everything beneath it, never following a
// link. A link named by `folder` itself is left alone as well.
void NarrowTreeToOwner(const QString& folder);

// The mode a new file would get from the umask (0666 less the umask), for an
// export that was written privately and is now handed to the user. Reading
// the umask does not change it, also not for a moment.
mode_t UmaskFileMode();
// Gives a file written privately the mode UmaskFileMode tells, when it
// becomes the user's own (an export under the name the user chose).
bool GiveUmaskMode(const QString& path);
