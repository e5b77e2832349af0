#include "outside/ledgra/BaseResult.h"

// Out of line, so the class's virtual table and type information live in this library alone.
BaseResult::~BaseResult() = default;
