// Files as the tools read and write them: an input opened, its head looked at and then read in
// full or as a stream; an output written from pieces into a new file beside its path and then
// put in that path's place. Each operation says why it failed with a FileError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace platform {

// Why a file operation failed, in the kinds that a message tells apart.
enum class FileFault : std::uint8_t {
  none,
  notFound,            // the file, or a folder on its path, does not exist
  permissionDenied,    // by the file's permissions or its access list
  readOnlyFile,        // the file's read-only attribute is set (Windows)
  readOnlyFileSystem,  // the file system, the medium or the share is read-only
  noSpace,             // the disk or the user's quota is full
  inUse,               // another program holds the file open without sharing it (Windows)
  pathTooLong,
  exists,
  fileTooLarge,  // past the file system's or the process's size limit, or the memory's reach
  isFolder,      // a folder where a file is wanted
  notFolder,     // a file where a folder on the path is wanted
  noMemory,
  outside,     // the way to it leaves the OutputFolder the write was kept inside, through a link
  stopped,     // a stop was asked for (platform/stop.h) before the file was in place
  watchLimit,  // the system's limit of watched folders is reached (platform/watch.h)
  other,
};

// The outcome of a file operation: no fault, or the fault and the system's own code for it
// (errno on Linux, GetLastError on Windows), from which systemText gives the system's words.
struct [[nodiscard]] FileError {
  FileFault fault = FileFault::none;
  std::uint32_t code = 0;

  bool failed() const { return fault != FileFault::none; }
};

// The system's own text for the error's code (strerror, FormatMessage), without a final full
// stop or line end; empty when there is no fault.
std::string systemText(const FileError& error);

// Bytes made while the file is written, so that no buffer need hold them all: part(context,
// offset) gives the bytes from offset on, as many as it makes at once (at least one for every
// offset below length), valid until its next call.
struct MadeBytes {
  std::span<const std::uint8_t> (*part)(void* context, std::uint64_t offset) = nullptr;
  void* context = nullptr;
  std::uint64_t length = 0;
};

// One piece of an output file: bytes, made bytes, then as many zero bytes (the part of a short
// input that was never there). Bytes of an InputBytes read with copyOnly are passed to the system's
// write as they are and never read by the program itself but through copyPieceBytes.
struct Piece {
  std::span<const std::uint8_t> bytes;
  std::uint64_t zeros = 0;
  MadeBytes made{};  // after the bytes and before the zeros, when part is set
};

// The system's write copies bytes fastest when their address and their place in the output agree
// modulo this many: on some processors (AMD's, copying with rep movsb) a destination a few bytes
// past the source's alignment halves the copy's speed. Buffers that are written whole may be laid
// out to agree (placedFor).
inline constexpr std::size_t kWriteAlignment = 64;

// How far past `base` bytes bound for the output at fileOffset begin so that the two agree: less
// than kWriteAlignment, which a buffer then holds spare.
inline std::size_t placedFor(const std::uint8_t* base, std::uint64_t fileOffset) {
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(base));
  return static_cast<std::size_t>((fileOffset - address) % kWriteAlignment);
}

inline Piece fromMemory(std::span<const std::uint8_t> bytes) {
  return {bytes, 0};
}
inline Piece madeWhileWriting(MadeBytes made) {
  return {{}, 0, made};
}

// An input file, opened by openInput. readInput reads it in full and closes it, so that the
// output may then replace it on every system; going out of scope closes it too.
struct InputFile;
void closeInput(InputFile& file);
struct InputFile {
  std::intptr_t handle = -1;  // the system's open file; -1 once closed
  bool regular = false;       // a regular file, whose size is known and whose bytes stay put
  std::uint64_t size = 0;     // regular files: the size when opened
  std::vector<std::uint8_t> consumed;  // other inputs (pipes, devices): what readHead took
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { closeInput(*this); }
};

// Opens the path for reading; a folder is refused (isFolder).
FileError openInput(const std::string& path, InputFile& file);

// The input's first head.size() bytes, zeros past its end. A large regular file is left as it
// was; a small one is read whole, and a stream's bytes are kept, for readInput, which gives them
// again. A read that fails ends the
// input there, as its end would; only a file that cannot be read at all is an error.
FileError readHead(InputFile& file, std::span<std::uint8_t> head);

// Whether readHead read the whole of a regular file (a small one): its bytes are then all in
// file.consumed, and holdInput may give them to another InputFile with no second open.
bool readWhole(const InputFile& file);

// An input made of the bytes a readWhole file held, as a regular file of that size that is
// already closed: readHead and readInput give those bytes as they would the open file's.
void holdInput(InputFile& file, std::vector<std::uint8_t> bytes);

// Hands an open input over as it stands (its system file and the bytes read so far) to another
// InputFile, leaving from closed: a stream's bytes come once, so one reading goes on in another.
void passInput(InputFile& from, InputFile& to);

// A regular file's bytes from offset on, as many as into holds or fewer where it ends; the file
// stays open, and readHead and readInput still read it from its start.
FileError readPart(InputFile& file, std::uint64_t offset, std::span<std::uint8_t> into,
                   std::size_t& got);

struct ReleaseMapping {
  std::size_t size = 0;
  void operator()(const std::uint8_t* bytes) const;
};

// An input's bytes as readInput read them.
struct InputBytes {
  std::span<const std::uint8_t> bytes;
  std::unique_ptr<std::uint8_t, ReleaseBytes> memory;
  std::unique_ptr<const std::uint8_t, ReleaseMapping> mapping;
  std::vector<std::uint8_t> streamed;
};

// The limit of readInput that reads an input to its end, however long.
inline constexpr std::uint64_t kWholeFile = UINT64_MAX;

// Reads the input from its start up to its end or limit bytes, whichever comes first, and closes
// it. Pipes and devices are read as streams until they end or reach the limit. copyOnly promises
// that the program reads none of the bytes but only hands them to writeFile: a regular file may
// then stay in a read-only mapping where the system allows one to outlive its file's closing
// (Linux), so that the bytes go from page cache to page cache; a file cut short meanwhile fails
// that write instead of faulting the program. noMemory when the memory cannot be had.
FileError readInput(InputFile& file, std::uint64_t limit, bool copyOnly, InputBytes& bytes);

// A folder that writes are kept inside (texbatch's -o DIR). A write given one finds its folders
// from the folder's handle, held open from the first such write, at the moment it writes, and
// makes the missing ones there: a link on the way, or at the file itself, that leads outside it
// (put there at any time, after every check made before) fails the write with
// FileFault::outside, and nothing is written anywhere. Links that stay inside are followed. The
// folder itself is found by its path, links and all, and made when missing, at that first
// write. Writes on several threads may share one.
struct OutputFolder {
  explicit OutputFolder(std::string folder) : path(std::move(folder)) {}
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();
  const std::string path;  // the paths written inside it begin with it
  std::mutex lock;         // over the opening
  std::intptr_t handle = -1;
};

// Writes the pieces one after another into a new file beside path and, once it is whole, puts it
// in path's place. On a fault no new file is left behind and a file that was at path is
// untouched. The new file is made in, and put into, the folder that was opened for it, so that a
// folder renamed or replaced meanwhile never receives it under another name. A file replaced
// keeps its permission bits, and a link at path is followed on Linux (inside `within` when one
// is given: see OutputFolder); on Windows the link itself is replaced. Writes may run on several
// threads at once; a fatal signal or a console's Ctrl-C leaves none of their files. Bytes that lie
// in an input's mapping are written from it a window at a time, so resident memory stays small.
//
// A new file is made durable with the others by makeWritesDurable, at far less cost than a flush
// each (see Durability for the files that are flushed at once).
//
// With Existing::refuse the last step never replaces: a file at path, or one that another
// program or thread puts there meanwhile, fails the write with FileFault::exists and is kept.
// On Linux the first write sets SIGXFSZ to be ignored for the whole process, unless the program
// handles it itself, so that a file-size limit fails the write (fileTooLarge) instead of ending
// the process with the temporary file left behind.
enum class Existing : std::uint8_t { replace, refuse };

// The writes that a fatal signal or a console's Ctrl-C still cleans up after when they run at
// once: each holds one of this many records of its temporary file while it runs. More may run,
// but a stop may then leave their temporary files behind; a program that writes on several
// threads runs no more writing threads than this (texbatch's pool).
inline constexpr std::size_t kConcurrentWrites = 64;
// A file that replaces another reaches the disk, data and name, before writeFile returns, so that
// a crash soon after leaves the old file or the new one. Durability::always does the same for a
// new file: a record that has to be on the disk before the program goes on (the history of the
// replaced files, kept before each replace).
enum class Durability : std::uint8_t { whenReplacing, always };
FileError writeFile(const std::string& path, std::span<const Piece> pieces,
                    Existing existing = Existing::replace,
                    Durability durability = Durability::whenReplacing,
                    OutputFolder* within = nullptr);

// The folder's entries reach the disk: a folder just made, or one whose file was removed. Where
// the system keeps folders in its journal by itself (NTFS), nothing is to be done.
void syncFolder(const std::string& path);

// Removes from the folder what runs that were killed (SIGKILL, a crash, a power cut) left of their
// writes there: their temporary files, and the folders of them, once each run is proven gone
// (no process has its id, and nothing holds its files). Each folder is looked at once a process;
// writeFile looks at a folder at its first write there, and a program that may write nothing
// into a folder (its outputs unchanged) asks for it here. Inside `within` when one is given.
void removeLeftovers(const std::string& folder, OutputFolder* within = nullptr);

// Makes every new file that writeFile has written so far durable: once it returns without a
// fault, a power cut no longer empties them. One flush of each file system written to (Linux:
// syncfs), for a batch to call before it reports its count. A fault says the system could not
// vouch for them (an I/O error).
FileError makeWritesDurable();

// For a program that calls makeWritesDurable: from now on a new file's data start on their way
// to the disk as soon as it is written, while the program goes on, so that the flush finds
// little left to wait for. Others (texout, texin) leave new files to the system's own time.
void startWritesEarly();

// Writes keep the calling thread's last output folder open, and after many in a row into it a
// folder of the thread's temporary files inside it, until the thread ends. A thread that lives
// on past a batch (the main thread of a watch) lets go of both here, so that nothing of the
// writer stays in the folder between batches.
void endWrites();

}  // namespace platform
