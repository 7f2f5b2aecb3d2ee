// The processor's instruction sets that the kernels choose among at run time. The programs are
// built for any x86-64; a kernel for a wider set is compiled for that set alone and only called
// when the processor runs it.
#pragma once

#include <cstdint>

namespace platform {

enum class Isa : std::uint8_t {
  scalar,  // plain C++, the reference every other path matches byte for byte
  sse41,
  avx2,
};

inline constexpr Isa kIsas[] = {Isa::scalar, Isa::sse41, Isa::avx2};

// Whether this processor (and this build) runs the instruction set.
inline bool runs(Isa isa) {
#if defined(__x86_64__) || defined(__i386__)
  switch (isa) {
    case Isa::scalar:
      return true;
    case Isa::sse41:
      return __builtin_cpu_supports("sse4.1");
    case Isa::avx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
#else
  return isa == Isa::scalar;
#endif
}

// Whether the processor multiplies without carries (PCLMULQDQ), as the CRC-32 kernel does.
inline bool runsCarrylessMultiply() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool runs = __builtin_cpu_supports("pclmul");
  return runs;
#else
  return false;
#endif
}

// Whether the processor shifts by a count in any register (BMI2), as the PNG export's bit writer
// does where it can.
inline bool runsBmi2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool runs = __builtin_cpu_supports("bmi2");
  return runs;
#else
  return false;
#endif
}

// The widest instruction set this processor runs, found once.
inline Isa widestIsa() {
  static const Isa widest = runs(Isa::avx2)    ? Isa::avx2
                            : runs(Isa::sse41) ? Isa::sse41
                                               : Isa::scalar;
  return widest;
}

// Whether the processor's string copy (rep movsb, with which the system's read and write copy
// bytes) runs at about half speed when the destination lies 1 to 31 bytes past the source's
// alignment to 64, as AMD's do (measured on an EPYC); other processors copy as fast either way.
inline bool shiftedCopySlow() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool slow = __builtin_cpu_is("amd");
  return slow;
#else
  return false;
#endif
}

inline const char* isaName(Isa isa) {
  switch (isa) {
    case Isa::scalar:
      return "scalar";
    case Isa::sse41:
      return "sse4.1";
    case Isa::avx2:
      return "avx2";
  }
  return "?";
}

}  // namespace platform
