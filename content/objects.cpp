#include "content/objects.h"

namespace qm::content {

namespace {

#define QM_NAME(name) #name,
constexpr std::string_view flag_names[] = { QM_OBJECT_FLAGS(QM_NAME) };
constexpr std::string_view attribute_names[] = { QM_OBJECT_ATTRIBUTES(QM_NAME) };
#undef QM_NAME

static_assert(std::size(flag_names) == 66);
static_assert(std::size(attribute_names) == 62);
static_assert(object_flag_count == 66 && object_attribute_count == 62);

} // namespace

std::string_view object_flag_name(ObjectFlag flag)
{
    return flag_names[size_t(flag)];
}

std::string_view object_attribute_name(ObjectAttribute attribute)
{
    return attribute_names[size_t(attribute)];
}

} // namespace qm::content
