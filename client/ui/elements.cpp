/*
 * Reads an element's tag from its variant index and compares elements by value, with overloads
 * that give an absent element its own answer.
 */
#include "client/ui/elements.h"

namespace qm::client {

uint8_t ui_element_tag(const UiElement& element)
{
    return uint8_t(element.index());
}

uint8_t ui_element_tag(const std::optional<UiElement>& element)
{
    return element ? ui_element_tag(*element) : no_element_tag;
}

bool ui_element_eq(const std::optional<UiElement>& a, const std::optional<UiElement>& b)
{
    return a == b;
}

bool looks_pressed(const std::optional<UiElement>& grab, const std::optional<UiElement>& hovered, const UiElement& element)
{
    // An empty grab or hover ends the test before either is dereferenced.
    return grab && hovered && *grab == element && *hovered == element;
}

bool scroll_target_eq(const ScrollTarget& a, const ScrollTarget& b)
{
    return a == b;
}

} // namespace qm::client
