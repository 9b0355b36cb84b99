// The update manifest. Its default address, DEFAULT_UPDATE_MANIFEST_URL, is a setting default and sits
// with the others in reporting/setting_values.h.
#pragma once

#include "reporting/setting_values.h"
