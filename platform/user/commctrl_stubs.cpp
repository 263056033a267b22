#include "commctrl_internal.h"
namespace velctl {






void RegisterToolbar() {}

}
