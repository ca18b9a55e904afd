#pragma once
// The structure of a compound file (the container of .xls workbooks), walked
// before its workbook stream is read: a file whose header, FAT or directory
// points outside the file or in circles is refused. Only a file whose header is sane, whose
// FAT, directory and mini FAT chains stay inside the file without loops, and
// whose "Workbook" (or "Book") stream lies inside its chain passes.
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <string>

// Reads `n` bytes at `offset` into `out`; false when they are not all there.
using CompoundReadFn = std::function<bool(quint64 offset, char* out, size_t n)>;

// True for a sound compound file of `size` bytes holding a workbook stream;
// otherwise false with `why` (English, for the run log).
bool CheckCompoundFile(const CompoundReadFn& read, quint64 size, QString& why);
// The same over bytes in memory (what a fuzzer calls).
bool CheckCompoundBytes(const char* data, size_t size, QString& why);
// The same over a file; a file that cannot be read fails.
bool CheckCompoundFilePath(const QString& path, QString& why);

// The check, and the bytes of the "Workbook" stream into `stream` (empty
// when the file holds only an Excel 95 "Book" stream).
bool ReadCompoundWorkbook(const CompoundReadFn& read, quint64 size, std::string& stream, QString& why);
bool ReadCompoundWorkbookBytes(const char* data, size_t size, std::string& stream, QString& why);
bool ReadCompoundWorkbookPath(const QString& path, std::string& stream, QString& why);
