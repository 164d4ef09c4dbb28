#pragma once

// Which vector width the vocoder's lane kernels use. The default build targets the x86-64
// baseline (SSE2); AVX2 kernels are compiled on their own and taken only when the processor and
// the system support them. Tests and benchmarks may choose a path to compare the two.

namespace Norvane::Processor {

enum class VectorPath { Sse2, Avx2 };

bool IsVectorPathSupported(VectorPath path);
// The widest supported path unless SetVectorPath chose another.
VectorPath GetVectorPath();
// Refuses (false, nothing changed) a path the machine lacks.
bool SetVectorPath(VectorPath path);

} // namespace Norvane::Processor
