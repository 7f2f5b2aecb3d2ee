// The ways a converter can copy a run of bytes from its input into its output, each timed on a
// new output file, interleaved, medians printed: write(2) from a mapping of the input (what the
// tools do), copy_file_range(2) (what cp does), and read then write through a buffer laid
// between the two places. Each at the shifts the tools meet: TGA pixels at 18 into an IMG at 28
// (texin), IMG pixels at 28 into a TGA at 18 (texout), and none. Linux only.
//   copy_ways [MIB [RUNS]]      (default 64 MiB, 9 runs; files in the current folder)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kStage = std::size_t{256} << 10;
constexpr std::size_t kLine = 64;

enum class Way { mappedWrite, copyFileRange, staged };
const char* const kWayNames[] = {"write from a mapping", "copy_file_range", "read, write staged"};

bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool copyRun(Way way, int in, const char* mapped, std::size_t from, int out, std::size_t to,
             std::size_t count) {
  switch (way) {
    case Way::mappedWrite:
      return writeAll(out, mapped + from, count);
    case Way::copyFileRange: {
      loff_t at = static_cast<loff_t>(from);
      while (count > 0) {
        const ssize_t n = ::copy_file_range(in, &at, out, nullptr, count, 0);
        if (n <= 0) return false;
        count -= static_cast<std::size_t>(n);
      }
      return true;
    }
    case Way::staged: {
      std::vector<char> stage(kStage + kLine);
      const std::size_t shift = (to - from) % kLine;
      const std::size_t want = (from + kLine / 2 + shift / 2) % kLine;
      char* base = stage.data() + (want - reinterpret_cast<std::uintptr_t>(stage.data())) % kLine;
      for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kStage, count - done);
        if (::pread(in, base, n, static_cast<off_t>(from + done)) != static_cast<ssize_t>(n) ||
            !writeAll(out, base, n)) {
          return false;
        }
        done += n;
      }
      return true;
    }
  }
  return false;
}

double timedCopy(Way way, int in, const char* mapped, std::size_t from, std::size_t to,
                 std::size_t count) {
  ::unlink("copy_ways.out");
  const auto start = std::chrono::steady_clock::now();
  const int out = ::open("copy_ways.out", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const std::vector<char> head(to, 'h');
  const bool ok = out >= 0 && writeAll(out, head.data(), head.size()) &&
                  copyRun(way, in, mapped, from, out, to, count) && ::close(out) == 0;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::unlink("copy_ways.out");
  return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  const std::size_t count = mib << 20;
  std::vector<char> bytes(count + 4096);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  const int made = ::open("copy_ways.in", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (made < 0 || !writeAll(made, bytes.data(), bytes.size()) || ::close(made) != 0) {
    std::perror("copy_ways.in");
    return 1;
  }
  const int in = ::open("copy_ways.in", O_RDONLY | O_CLOEXEC);
  void* mapping = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED | MAP_POPULATE, in, 0);
  if (in < 0 || mapping == MAP_FAILED) {
    std::perror("copy_ways.in");
    return 1;
  }
  const auto* mapped = static_cast<const char*>(mapping);
  struct Shift {
    const char* name;
    std::size_t from, to;
  };
  const Shift shifts[] = {
      {"18 -> 28 (texin)", 18, 28}, {"28 -> 18 (texout)", 28, 18}, {"28 -> 28 (none)", 28, 28}};
  std::printf("%zu MiB, median of %d runs, ms\n", mib, runs);
  for (const Shift& shift : shifts) {
    std::vector<double> times[3];
    for (int r = 0; r < runs; ++r) {
      for (int w = 0; w < 3; ++w) {
        times[w].push_back(timedCopy(static_cast<Way>(w), in, mapped, shift.from, shift.to, count));
      }
    }
    std::printf("%-18s", shift.name);
    for (int w = 0; w < 3; ++w) {
      std::sort(times[w].begin(), times[w].end());
      std::printf("  %s %6.1f", kWayNames[w], times[w][times[w].size() / 2]);
    }
    std::printf("\n");
  }
  ::munmap(mapping, bytes.size());
  ::close(in);
  ::unlink("copy_ways.in");
  return 0;
}
