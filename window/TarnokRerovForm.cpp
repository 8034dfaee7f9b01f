// The form class is header-only. Compiling it once here checks the generated code
// under the project's warnings and has AUTOUIC generate it for the library's users.
#include "TarnokRerovForm.h"
