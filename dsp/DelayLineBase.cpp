#include "dsp/DelayLineBase.h"

namespace Norvane::dsp {

template class DelayLineBase<float>;

} // namespace Norvane::dsp
