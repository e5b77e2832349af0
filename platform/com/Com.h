#pragma once
// The whole COM layer: types and codes, strings, variants, interfaces, run time, registry
// file, owning wrappers and the server machinery.
#include "platform/com/Bstr.h"
#include "platform/com/ComBase.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ComServer.h"
#include "platform/com/ComSupport.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
