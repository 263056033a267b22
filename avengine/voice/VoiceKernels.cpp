#include "VoiceKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "critsec.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#define VOICE_HAVE_SSE 1
#else
#define VOICE_HAVE_SSE 0
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

CPU_FEATURES g_features{};
std::once_flag g_detectOnce;
std::atomic<bool> g_forcePlain{false};

inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Radix-2 twiddles: cos and sin of -2*pi*k/256, k < 128.
struct Twiddles {
  float c[128];
  float s[128];
  Twiddles() {
    for (int k = 0; k < 128; k++) {
      c[k] = static_cast<float>(std::cos(-2.0 * kPi * k / 256.0));
      s[k] = static_cast<float>(std::sin(-2.0 * kPi * k / 256.0));
    }
  }
};
const Twiddles& GetTwiddles() {
  static const Twiddles t;
  return t;
}

// DCT-IV tables for one size N (h = N/2 entries each).
struct DctTables {
  int N;
  VCOMPLEX pre[512];
  VCOMPLEX post[512];
};
std::atomic<DctTables*> g_dct[513];  // indexed by h
CStdMutex g_dctLock;

const DctTables* GetDctTables(int N) {
  int h = N / 2;
  DctTables* t = g_dct[h].load(std::memory_order_acquire);
  if (t) return t;
  CMutexScope lock(g_dctLock);
  t = g_dct[h].load(std::memory_order_relaxed);
  if (t) return t;
  t = new DctTables;
  t->N = N;
  double scale = std::sqrt(2.0 / N);
  for (int i = 0; i < h; i++) {
    double a = -2.0 * kPi * (4.0 * i + 1.0) / (8.0 * N);
    t->pre[i] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    double b = -2.0 * kPi * i / (2.0 * N);
    t->post[i] = {static_cast<float>(scale * std::cos(b)), static_cast<float>(scale * std::sin(b))};
  }
  g_dct[h].store(t, std::memory_order_release);
  return t;
}

// e^{-j 2 pi i / n}, i < n, for the mixed-radix combine; one immutable table
// per size, built on first use.
std::atomic<VCOMPLEX*> g_roots[257];
CStdMutex g_rootsLock;

const VCOMPLEX* GetRoots(int n) {
  VCOMPLEX* t = g_roots[n].load(std::memory_order_acquire);
  if (t) return t;
  CMutexScope lock(g_rootsLock);
  t = g_roots[n].load(std::memory_order_relaxed);
  if (t) return t;
  t = new VCOMPLEX[n];
  for (int i = 0; i < n; i++)
    t[i] = {static_cast<float>(std::cos(-2.0 * kPi * i / n)),
            static_cast<float>(std::sin(-2.0 * kPi * i / n))};
  g_roots[n].store(t, std::memory_order_release);
  return t;
}

inline VCOMPLEX Mul(VCOMPLEX a, VCOMPLEX b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

}  // namespace

const CPU_FEATURES& cpu_detect() {
  std::call_once(g_detectOnce, [] {
#if VOICE_HAVE_SSE
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
      g_features.mmx = (d >> 23) & 1;
      g_features.sse = (d >> 25) & 1;
      g_features.sse2 = (d >> 26) & 1;
    }
#endif
    g_features.detected = true;
  });
  return g_features;
}

bool cpu_use_simd() {
#if VOICE_HAVE_SSE
  return cpu_detect().sse && !g_forcePlain.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void cpu_force_plain(bool plain) { g_forcePlain.store(plain); }

VOICE_SIMD_KERNEL void vec_mul(float* a, const float* b, int n) {
#if VOICE_HAVE_SSE
  if (n >= 4 && (n & 3) == 0 && Aligned16(a) && Aligned16(b) && cpu_use_simd()) {
    for (int i = 0; i < n; i += 4)
      _mm_store_ps(a + i, _mm_mul_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
    return;
  }
#endif
  for (int i = 0; i < n; i++) a[i] = a[i] * b[i];
}

VOICE_SIMD_KERNEL void vec_div2(float* a, float* b, const float* c, int n) {
#if VOICE_HAVE_SSE
  if (n >= 4 && (n & 3) == 0 && Aligned16(a) && Aligned16(b) && Aligned16(c) && cpu_use_simd()) {
    for (int i = 0; i < n; i += 4) {
      __m128 cc = _mm_load_ps(c + i);
      _mm_store_ps(a + i, _mm_div_ps(_mm_load_ps(a + i), cc));
      _mm_store_ps(b + i, _mm_div_ps(_mm_load_ps(b + i), cc));
    }
    return;
  }
#endif
  for (int i = 0; i < n; i++) {
    a[i] = a[i] / c[i];
    b[i] = b[i] / c[i];
  }
}

VOICE_SIMD_KERNEL void vec_fold(float* v, int L, int K) {
  if (K <= 0) return;
  int segments = L / K;
  if (segments <= 1) return;
#if VOICE_HAVE_SSE
  if (K >= 4 && (K & 3) == 0 && Aligned16(v) && cpu_use_simd()) {
    for (int i = 0; i < K; i += 4) {
      __m128 acc = _mm_load_ps(v + i);
      for (int s = 1; s < segments; s++) {
        __m128 x = _mm_load_ps(v + s * K + i);
        acc = (s & 1) ? _mm_sub_ps(acc, x) : _mm_add_ps(acc, x);
      }
      _mm_store_ps(v + i, acc);
    }
    return;
  }
#endif
  for (int i = 0; i < K; i++) {
    float acc = v[i];
    for (int s = 1; s < segments; s++) acc = (s & 1) ? acc - v[s * K + i] : acc + v[s * K + i];
    v[i] = acc;
  }
}

float* aligned_alloc_floats(int count) {
  if (count <= 0) count = 1;
  size_t bytes = (static_cast<size_t>(count) * sizeof(float) + 15) & ~static_cast<size_t>(15);
  void* p = std::aligned_alloc(16, bytes);
  if (p) std::memset(p, 0, bytes);
  return static_cast<float*>(p);
}

void aligned_free_floats(float* p) { std::free(p); }

float** matrix_alloc(int rows, int columns) {
  if (rows <= 0 || columns <= 0) return nullptr;
  float** m = new (std::nothrow) float*[rows];
  if (!m) return nullptr;
  float* block = aligned_alloc_floats(rows * columns);
  if (!block) {
    delete[] m;
    return nullptr;
  }
  for (int r = 0; r < rows; r++) m[r] = block + static_cast<size_t>(r) * columns;
  return m;
}

void matrix_zero(float** m, int rows, int columns) {
  if (!m || rows <= 0 || columns <= 0) return;
  std::memset(m[0], 0, sizeof(float) * static_cast<size_t>(rows) * columns);
}

void matrix_free(float** m, int rows) {
  if (!m) return;
  if (rows > 0) aligned_free_floats(m[0]);
  delete[] m;
}

void dft_direct(const VCOMPLEX* in, VCOMPLEX* out, int n, int sign) {
  if (n <= 0) return;
  double dir = sign == 1 ? 1.0 : -1.0;
  for (int k = 0; k < n; k++) {
    double stepRe = std::cos(dir * 2.0 * kPi * k / n), stepIm = std::sin(dir * 2.0 * kPi * k / n);
    double wr = 1.0, wi = 0.0, accRe = 0.0, accIm = 0.0;
    for (int m = 0; m < n; m++) {
      accRe += in[m].re * wr - in[m].im * wi;
      accIm += in[m].re * wi + in[m].im * wr;
      double t = wr * stepRe - wi * stepIm;
      wi = wr * stepIm + wi * stepRe;
      wr = t;
    }
    out[k] = {static_cast<float>(accRe), static_cast<float>(accIm)};
  }
}

void fft_radix2(VCOMPLEX* x, int n, int sign) {
  if (n < 2 || n > 256 || (n & (n - 1)) != 0) return;
  const Twiddles& tw = GetTwiddles();
  // Bit-reversal permutation.
  for (int i = 1, j = 0; i < n; i++) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      VCOMPLEX t = x[i];
      x[i] = x[j];
      x[j] = t;
    }
  }
  for (int i = 0; i < n; i += 2) {
    VCOMPLEX a = x[i], b = x[i + 1];
    x[i] = {a.re + b.re, a.im + b.im};
    x[i + 1] = {a.re - b.re, a.im - b.im};
  }
  // The table holds e^{-j...}; the positive sign flips the sine.
  float sg = sign == 1 ? -1.0f : 1.0f;
  for (int s = 4; s <= n; s <<= 1) {
    int half = s >> 1, stride = 256 / s;
    for (int g = 0; g < n; g += s) {
      VCOMPLEX a = x[g], b = x[g + half];
      x[g] = {a.re + b.re, a.im + b.im};
      x[g + half] = {a.re - b.re, a.im - b.im};
      for (int j = 1; j < half; j++) {
        VCOMPLEX w = {tw.c[j * stride], sg * tw.s[j * stride]};
        VCOMPLEX u = x[g + j];
        VCOMPLEX v = Mul(w, x[g + j + half]);
        x[g + j] = {u.re + v.re, u.im + v.im};
        x[g + j + half] = {u.re - v.re, u.im - v.im};
      }
    }
  }
}

int fft_mixed(VCOMPLEX* x, int n, int sign) {
  if (n >= 257 || n < 1) return 0;
  if ((n & (n - 1)) == 0) {
    fft_radix2(x, n, sign);
    return 1;
  }
  int d = 1;
  while ((n / d) % 2 == 0) d <<= 1;
  int r = n / d;
  VCOMPLEX buf[256];
  // Sequence q holds x[q], x[q+r], ...; stored at buf[q*d ...].
  for (int q = 0; q < r; q++) {
    for (int i = 0; i < d; i++) buf[q * d + i] = x[q + i * r];
    fft_radix2(&buf[q * d], d, sign);
  }
  const VCOMPLEX* roots = GetRoots(n);
  const float sg = sign == 1 ? -1.0f : 1.0f;
  for (int i = 0; i < n; i++) {
    VCOMPLEX step = {roots[i].re, sg * roots[i].im};
    VCOMPLEX w = {1.0f, 0.0f};
    VCOMPLEX acc = {0.0f, 0.0f};
    int im = i % d;
    for (int q = 0; q < r; q++) {
      VCOMPLEX t = Mul(w, buf[q * d + im]);
      acc.re += t.re;
      acc.im += t.im;
      w = Mul(w, step);
    }
    x[i] = acc;
  }
  return 1;
}

void dct_iv(const float* in, float* out, int N) {
  if (N < 2 || N > 1024 || (N & 1)) return;
  int h = N / 2;
  const DctTables* t = GetDctTables(N);
  VCOMPLEX z[512];
  for (int i = 0; i < h; i++) z[i] = Mul({in[2 * i], in[N - 1 - 2 * i]}, t->pre[i]);
  if (h <= 256) {
    fft_mixed(z, h, -1);
  } else {
    // Beyond the FFT's 256 points the direct transform keeps the result right.
    VCOMPLEX tmp[512];
    dft_direct(z, tmp, h, -1);
    std::memcpy(z, tmp, sizeof(VCOMPLEX) * h);
  }
  for (int i = 0; i < h; i++) {
    VCOMPLEX v = Mul(z[i], t->post[i]);
    out[2 * i] = v.re;
    out[N - 1 - 2 * i] = -v.im;
  }
}

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 10000; k++) {
    term *= (x / 2.0) / k;
    double sq = term * term;
    sum += sq;
    if (sq < 1e-70 * sum) break;
  }
  return sum;
}

void kbd_window(double* out, double alpha, int length2N) {
  int N = length2N / 2;
  if (N <= 0) return;
  double denom = bessel_i0(kPi * alpha);
  double total = 0.0;
  for (int i = 0; i < N; i++) {
    double x = 2.0 * i / N - 1.0;
    out[i] = bessel_i0(kPi * alpha * std::sqrt(std::max(0.0, 1.0 - x * x))) / denom;
    total += out[i];
  }
  double run = 0.0;
  for (int i = 0; i < N; i++) {
    run += out[i];
    out[i] = std::sqrt(run / total);
  }
}

namespace {
void FillWindow(float* w, int N) {
  double tmp[1024];
  kbd_window(tmp, 4.0, 2 * N);
  for (int i = 0; i < N; i++) w[i] = static_cast<float>(tmp[i]);
}
}  // namespace

CMdct::CMdct() {
  std::memset(m_window, 0, sizeof(m_window));
  std::memset(m_state, 0, sizeof(m_state));
  std::memset(m_work, 0, sizeof(m_work));
}
CMdct::~CMdct() = default;

void CMdct::Process(const float* x, float* out, int N) {
  if (N < 2 || N > 1024 || (N & 1)) return;
  if (!m_initialised) {
    FillWindow(m_window, N);
    std::memset(m_state, 0, sizeof(m_state));
    m_N = N;
    m_initialised = 1;
  }
  if (N != m_N) return;  // the frame length is fixed by the first call
  const float* w = m_window;
  float* u = m_work;
  int h = N / 2;
  for (int t = 0; t < h; t++) {
    u[h + t] = m_state[t];
    m_state[t] = w[t] * x[t] - w[N - 1 - t] * x[N - 1 - t];
    u[h - 1 - t] = -w[t] * x[N - 1 - t] - w[N - 1 - t] * x[t];
  }
  dct_iv(u, out, N);
}

CImdct::CImdct() {
  std::memset(m_window, 0, sizeof(m_window));
  std::memset(m_state, 0, sizeof(m_state));
  std::memset(m_work, 0, sizeof(m_work));
}
CImdct::~CImdct() = default;

void CImdct::Process(const float* coefficients, float* out, int N) {
  if (N < 2 || N > 1024 || (N & 1)) return;
  if (!m_initialised) {
    FillWindow(m_window, N);
    std::memset(m_state, 0, sizeof(m_state));
    m_N = N;
    m_initialised = 1;
  }
  if (N != m_N) return;
  const float* w = m_window;
  float* y = m_work;
  int h = N / 2;
  dct_iv(coefficients, y, N);
  for (int i = 0; i < h; i++) {
    out[i] = -(m_state[i] * w[N - 1 - i] - y[h + i] * w[i]);
    out[N - 1 - i] = -(m_state[i] * w[i] + y[h + i] * w[N - 1 - i]);
    m_state[i] = y[h - 1 - i];
  }
}
