#include "content/appearance.h"

#include "content/objects.h"

namespace qm::content {

namespace {

// Puts `appearance` at `number`, growing the list with blank entries.
void place(std::vector<Appearance>& list, uint16_t number, const Appearance& appearance)
{
    if (number >= list.size())
        list.resize(size_t(number) + 1);
    list[number] = appearance;
}

std::vector<Appearance> list_of(const std::map<uint16_t, Appearance>& appearances)
{
    std::vector<Appearance> list(1);
    for (const auto& [number, appearance] : appearances)
        place(list, number, appearance);
    return list;
}

} // namespace

AppearanceTable collect_appearances(const ObjectTypeTable& object_types, const AppearanceSet& appearances)
{
    AppearanceTable table;
    table.items.resize(1);
    for (const std::optional<ObjectType>& type : object_types.types)
        if (type && type->appearance)
            place(table.items, type->number, *type->appearance);
    table.outfits = list_of(appearances.outfits);
    table.effects = list_of(appearances.effects);
    table.missiles = list_of(appearances.missiles);

    // Lists never outgrow 65536 entries: every number is 16-bit.
    const auto highest = [](const std::vector<Appearance>& list) { return uint16_t(list.size() - 1); };
    table.item_count = table.items.size() - 1 < 100 ? 99 : highest(table.items);
    table.outfit_count = highest(table.outfits);
    table.effect_count = highest(table.effects);
    table.missile_count = highest(table.missiles);
    return table;
}

} // namespace qm::content
