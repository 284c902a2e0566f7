#include "convert/conversion.h"

namespace refshift {

void FinishImportFile(ConversionState& state) { state.Output->WriteLine("**"); }

}  // namespace refshift
