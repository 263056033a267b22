// Numeric kernels of the voice-processing stages: complex FFTs of up to 256
// points (power-of-two and mixed-radix), a direct DFT, an orthonormal DCT-IV,
// an MDCT/IMDCT pair with a Kaiser-Bessel-derived window, small float vector
// operations with an SSE path, aligned row matrices, and processor-feature
// detection.
//
// Complex numbers are pairs of floats (real, imaginary), adjacent in memory.
// Sign +1 means e^{+j...}, any other sign e^{-j...}; no transform scales its
// output.
//
// Process-wide state: the detected processor features, the radix-2 twiddle
// table and the DCT-IV tables (one immutable set per size, built on first use
// under a lock), and the plain-path switch below. All are safe to share
// between processing chains.
#pragma once

#include <cstdint>

struct VCOMPLEX {
  float re;
  float im;
};
static_assert(sizeof(VCOMPLEX) == 8, "complex values are two adjacent floats");

struct CPU_FEATURES {
  bool detected;
  bool mmx;
  bool sse;
  bool sse2;
};

// SIMD kernels carry this: on x86 a second, VEX-encoded copy is built and
// chosen at load time where AVX exists, so wide registers left dirty by
// another library in the process cannot stall the 128-bit code. Not under
// the sanitizers: their runtimes are not ready when the load-time choice runs.
// Not with clang either, which wants the attribute on every declaration.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VOICE_SIMD_KERNEL __attribute__((target_clones("avx", "default")))
#else
#define VOICE_SIMD_KERNEL
#endif

// Runs the detection once per process; returns the features.
const CPU_FEATURES& cpu_detect();
// True when the SSE paths may be taken (SSE present and not forced plain).
bool cpu_use_simd();
// Forces the plain (scalar) paths everywhere when set; for comparisons in
// tests and benchmarks. Process-wide.
void cpu_force_plain(bool plain);

// a[i] <- a[i] * b[i]
void vec_mul(float* a, const float* b, int n);
// a[i] <- a[i] / c[i], b[i] <- b[i] / c[i]
void vec_div2(float* a, float* b, const float* c, int n);
// v[i] <- sum_s (-1)^s v[s*K + i], i < K, s < L/K (in place).
void vec_fold(float* v, int L, int K);

// Row matrices: an array of row pointers into one 16-byte aligned block.
float** matrix_alloc(int rows, int columns);
void matrix_zero(float** m, int rows, int columns);
void matrix_free(float** m, int rows);

// 16-byte aligned float storage (freed with aligned_free_floats).
float* aligned_alloc_floats(int count);
void aligned_free_floats(float* p);

void dft_direct(const VCOMPLEX* in, VCOMPLEX* out, int n, int sign);
// In place; n a power of two from 2 to 256, otherwise nothing happens.
void fft_radix2(VCOMPLEX* x, int n, int sign);
// In place; n <= 256. Returns 0 (and leaves x alone) for n >= 257 or n < 1,
// else 1.
int fft_mixed(VCOMPLEX* x, int n, int sign);
// Orthonormal DCT-IV, N even, 2 ... 1024; otherwise nothing is written.
void dct_iv(const float* in, float* out, int N);

double bessel_i0(double x);
// Rising half (N entries) of a Kaiser-Bessel-derived window of length 2N.
void kbd_window(double* out, double alpha, int length2N);

// MDCT of the previous and the current frame (2N samples), scaled by
// sqrt(2/N). The frame length N (even, at most 1024) is fixed by the first
// call.
class CMdct {
 public:
  CMdct();
  virtual ~CMdct();
  void Process(const float* frame, float* out, int N);

 private:
  float m_window[1024];
  float m_state[1024];
  float m_work[1024];
  int32_t m_initialised = 0;
  int32_t m_N = 0;
};

// Inverse of CMdct: feeding CMdct's output unchanged reproduces the input
// delayed by one frame.
class CImdct {
 public:
  CImdct();
  virtual ~CImdct();
  void Process(const float* coefficients, float* out, int N);

 private:
  float m_window[1024];
  float m_state[512];
  float m_work[1024];
  int32_t m_initialised = 0;
  int32_t m_N = 0;
};
