// A test hook into os::WriteFileAtomic: a test makes one step of a save fail, as a full disk, a
// failing flush or close or a refused rename would, and checks that the target stayed as it was
// and no temporary file was left behind. Unset (the default) it costs one load per step.
#pragma once

#include <string>
#include <string_view>

namespace os {

enum class WriteStep { CreateTemporary, Write, Flush, Close, Replace };
using WriteFaultHook = bool (*)(WriteStep step);  // true: the step fails (a write, half-way)
void SetWriteFaultHookForTests(WriteFaultHook hook);  // null: no faults

namespace detail {
bool WriteStepFails(WriteStep step);
// The backend's save, which may throw on allocation failure; WriteFileAtomic catches.
bool WriteFileAtomicOrThrow(const std::u16string& path, std::string_view bytes);
// 16 hex digits naming a save's temporary file: short whatever the target's name, the same for
// every save of one target (so a save finds what an interrupted one left) and the same on both
// builds.
std::string TemporaryFileStem(std::string_view fileName);
}  // namespace detail

}  // namespace os
