#pragma once

namespace ostria
{

// The per-sample kernels of the resonator banks, compiled for several x86-64 vector widths and chosen
// once at run time for the CPU the program runs on. Every variant does the same float operations in the
// same order (no fused multiply-add, partial sums kept in eight lanes whatever the register width), so a
// render is bit for bit the same on every machine.
enum class BankIsa
{
    sse2,  // 4 lanes, every x86-64
    avx2,  // 8 lanes
    avx512 // 16 lanes (AVX-512F)
};

// A bank's coefficient and state arrays (structure of arrays, groups of 8 resonators).
struct BankArrays
{
    const float* b;
    const float* a1;
    const float* a2;
    float* y1;
    float* y2;
};

struct BankResult
{
    float sum[3];
    bool live; // some resonator kept a state above the flush threshold
};

// Recursive states are flushed to zero (a resonator whose two states are both below 1e-15) once every
// kFlushPeriod samples rather than every sample: the test costs as much as the resonator itself. Between
// flushes a tiny state only decays further, far above the subnormal range within the period.
constexpr int kFlushPeriod = 16;

struct BankKernels
{
    BankIsa isa;
    const char* name;
    // Steps `groups` groups of 8 resonators, all with the drive dx, and returns the plain sum of their
    // new outputs in sum[0]. With `flush`, resonators whose states are both tiny are set to zero and
    // `live` tells whether any kept a state; without, `live` is true.
    BankResult (*stepSum)(const BankArrays& bank, int groups, float dx, bool flush);
    // The same, returning three weighted sums of the new outputs (weights w0, w1, w2 per resonator).
    BankResult (*stepWeighted)(const BankArrays& bank, int groups, float dx, const float* w0, const float* w1,
                               const float* w2, bool flush);
};

// The kernels in use: the widest this CPU runs, unless selectBankKernels chose others.
const BankKernels& bankKernels();
// The kernels for one instruction set, or nullptr when this CPU lacks it.
const BankKernels* bankKernelsFor(BankIsa isa);
// Uses the kernels of `isa` from now on (for tests and benchmarks; not while audio runs). Returns false,
// changing nothing, when this CPU lacks it.
bool selectBankKernels(BankIsa isa);
// Back to the widest kernels this CPU runs.
void selectBestBankKernels();

} // namespace ostria
