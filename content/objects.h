#pragma once
// Object types: what "items.kdl" says of every kind of item in the world.
//
// Each object type has a number (any unsigned 16-bit value), a name, an
// optional description, a set of flags, 62 numeric attributes, an optional
// `legacy` number and an optional appearance. The client itself only needs
// the appearances (`collect_appearances` copies them into the appearance
// table, after which the table is dropped), but every field is read and
// checked so that a file breaking a rule is refused with its message.
//
// Flags and attributes are written in the file as the kebab case of their
// names below (`UseEvent` as use-event); the lists here are the only place
// the names are spelt.

#include "content/appearance.h"
#include "content/format/document.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::content {

// The flags in their numbering order, 0 to 65.
#define QM_OBJECT_FLAGS(X)                                                                                             \
    X(Bank) X(Clip) X(Bottom) X(Top) X(Container) X(Chest) X(Cumulative) X(UseEvent) X(ChangeUse) X(ForceUse)          \
    X(MultiUse) X(DistUse) X(MovementEvent) X(CollisionEvent) X(SeparationEvent) X(Key) X(KeyDoor) X(NameDoor)         \
    X(LevelDoor) X(QuestDoor) X(Bed) X(Food) X(Rune) X(Information) X(Text) X(Write) X(WriteOnce) X(LiquidContainer)    \
    X(LiquidSource) X(LiquidPool) X(TeleportAbsolute) X(TeleportRelative) X(Unpass) X(Unmove) X(Unthrow) X(Unlay)      \
    X(Avoid) X(MagicField) X(RestrictLevel) X(RestrictProfession) X(Take) X(Hang) X(HookSouth) X(HookEast) X(Rotate)   \
    X(Destroy) X(Clothes) X(SkillBoost) X(Protection) X(Light) X(RopeSpot) X(Corpse) X(Expire) X(ExpireStop)           \
    X(WearOut) X(Weapon) X(Shield) X(Bow) X(Throw) X(Wand) X(Ammo) X(Armor) X(Height) X(Disguise) X(ShowDetail)        \
    X(Special)

// The attributes in their numbering order, 0 to 61.
#define QM_OBJECT_ATTRIBUTES(X)                                                                                        \
    X(Waypoints) X(Capacity) X(ChangeTarget) X(KeydoorTarget) X(NamedoorTarget) X(LeveldoorTarget) X(QuestdoorTarget)  \
    X(Nutrition) X(InformationType) X(FontSize) X(MaxLength) X(MaxLengthOnce) X(SourceLiquidType)                      \
    X(AbsTeleportEffect) X(RelTeleportDisplacement) X(RelTeleportEffect) X(AvoidDamageTypes) X(MinimumLevel)           \
    X(Professions) X(Weight) X(RotateTarget) X(DestroyTarget) X(BodyPosition) X(SkillNumber) X(SkillModification)      \
    X(ProtectionDamageTypes) X(DamageReduction) X(Brightness) X(LightColor) X(CorpseType) X(TotalExpireTime)           \
    X(ExpireTarget) X(TotalUses) X(WearoutTarget) X(WeaponType) X(WeaponAttackValue) X(WeaponDefendValue)              \
    X(ShieldDefendValue) X(BowRange) X(BowAmmoType) X(ThrowRange) X(ThrowAttackValue) X(ThrowDefendValue)              \
    X(ThrowMissile) X(ThrowSpecialEffect) X(ThrowEffectStrength) X(ThrowFragility) X(WandRange)                        \
    X(WandManaConsumption) X(WandAttackStrength) X(WandAttackVariation) X(WandDamageType) X(WandMissile) X(AmmoType)   \
    X(AmmoAttackValue) X(AmmoMissile) X(AmmoSpecialEffect) X(AmmoEffectStrength) X(ArmorValue) X(Elevation)            \
    X(DisguiseTarget) X(Meaning)

#define QM_ENUMERATOR(name) name,
enum class ObjectFlag : uint8_t { QM_OBJECT_FLAGS(QM_ENUMERATOR) };
enum class ObjectAttribute : uint8_t { QM_OBJECT_ATTRIBUTES(QM_ENUMERATOR) };
#undef QM_ENUMERATOR

inline constexpr size_t object_flag_count = size_t(ObjectFlag::Special) + 1;        // 66.
inline constexpr size_t object_attribute_count = size_t(ObjectAttribute::Meaning) + 1; // 62.
inline constexpr int32_t max_meaning = 49; // Meanings are 1 to 49, each carried by at most one item.

// The CamelCase name of a flag or attribute, as in the lists above.
std::string_view object_flag_name(ObjectFlag flag);
std::string_view object_attribute_name(ObjectAttribute attribute);

// One object type of "items.kdl".
struct ObjectType {
    uint16_t number = 0;                                      // Its object-type number.
    std::string name;                                         // Its name.
    std::optional<std::string> description;                   // Its description, when it has one.
    std::bitset<object_flag_count> flags;                     // Bit n is the flag numbered n.
    std::array<int32_t, object_attribute_count> attributes{}; // Indexed by attribute number; 0 when not given.
    std::optional<Appearance> appearance;                     // How it looks, when it is ever seen.
    std::optional<uint16_t> legacy;                           // Its number in older content, when it had one.
};

inline bool has_flag(const ObjectType& type, ObjectFlag flag)
{
    return type.flags.test(size_t(flag));
}

inline int32_t attribute_value(const ObjectType& type, ObjectAttribute attribute)
{
    return type.attributes[size_t(attribute)];
}

// What `parse_items` returns.
struct ObjectTypeTable {
    std::vector<std::optional<ObjectType>> types;            // By number; length is the highest number + 1.
    std::array<std::optional<uint16_t>, max_meaning + 1> meanings; // By meaning: the item carrying it; slot 0 unused.
};

// Reads "items.kdl": `item` nodes with a number, a name and optional
// children (`flags`, `legacy`, `appearance`, `description` and attributes).
[[nodiscard]] ContentResult<ObjectTypeTable> parse_items(const Source& source);

} // namespace qm::content
