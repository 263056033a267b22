// The capture graph: everything the capture code includes in one header.
#pragma once

#include "control.h"
#include "qedit.h"
#include "strmif.h"
#include "uuids.h"
