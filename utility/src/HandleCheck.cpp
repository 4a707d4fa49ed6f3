/*
 * Words the errors for handles that cannot be used, telling null, dead and merely unsuitable ones
 * apart.
 */
#include <hvsparseutil/HandleCheck.h>

#include <cstdio>
#include <string>

#include <qclqcrrt79/qxRuntimeTools.h>

#include <hvsparseutil/UtilityError.h>

namespace hv {
namespace {

std::string noLiveArray(const char* subject, const qxArray_tag* handle)
{
    // Room for "0x", two digits per byte and the terminator: 19 characters with 8-byte pointers.
    char address[2 + 2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(handle));
    return std::string(subject) + " " + address +
           " names no live array of the runtime: it was destroyed, or the runtime never created it.";
}

} // namespace

// Does not test for sparseness: the caller must already have found the target unfit, and the last
// throw takes that as given. Null goes first, so that the liveness query sees only real addresses.
void detail::throwInvalidTarget(const qxArray_tag* target)
{
    if (target == nullptr)
        throw UtilityError(UtilityError::Kind::InvalidTarget, "The sparse array handle is null.");
    if (!qxIsLiveArray(target))
        throw UtilityError(UtilityError::Kind::InvalidTarget, noLiveArray("The handle", target));
    throw UtilityError(UtilityError::Kind::InvalidTarget, "The array is not a sparse array.");
}

void requireLiveValueArray(const qxArray_tag* value)
{
    if (value == nullptr)
        throw UtilityError(UtilityError::Kind::InvalidValueArray, "The value array handle is null.",
                           UtilityError::Parameter::Value);
    if (!qxIsLiveArray(value))
        throw UtilityError(UtilityError::Kind::InvalidValueArray, noLiveArray("The value array handle", value),
                           UtilityError::Parameter::Value);
}

} // namespace hv
