#include "wrapperlib/src/Params/NKSInterfaces.h"

namespace nks {

DEF_CLASS_IID(INKS1Plugin)
DEF_CLASS_IID(INKSMetadataPlugin)
DEF_CLASS_IID(INKSHost)

} // namespace nks
