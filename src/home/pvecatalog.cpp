/*
 * Holds two fixed tables, missions and characters, as entries for an OrderedTextMap. Each call
 * builds a new list, and the order written here becomes the order of the rows. A key also names
 * the icon file: "Caverns_P" with the mission prefix gives "qrc:/assets/mapIcons/Caverns_P.png",
 * so a changed key needs a renamed icon too.
 */
#include "pvecatalog.h"

namespace kelvra::home {

// The keys are the game's own identifiers, letter case included ("Observatory_p" really ends in a
// lower-case p).
QList<OrderedTextMap::Entry> pveMissionEntries() {
    // The story missions come first, so a mission's number is also its row (0 to 8); the
    // operations follow from row 9, "Slums_P".
    return {
        {"PvE_Prologue_P", "Story Mission 0: Prologue"},
        {"Caverns_P", "Story Mission 1: The Algorithm"},
        {"Portal_P", "Story Mission 2: Void's Edge"},
        {"Captains_P", "Story Mission 3: The Renegade"},
        {"Evacuation_P", "Story Mission 4: The Archive"},
        {"Ruins_P", "Story Mission 5: The Sentinel"},
        {"Observatory_p", "Story Mission 6: The Experiment"},
        {"Refinery_P", "Story Mission 7: The Saboteur"},
        {"Cathedral_P", "Story Mission 8: The Heliophage"},
        {"Slums_P", "Operation 1: Attikus and the Thrall Rebellion"},
        {"Toby_Raid_P", "Operation 2: Toby's Friendship Raid"},
        {"CullingFacility_P", "Operation 3: Oscar Mike vs the Battleschool"},
        {"TallTales_P", "Operation 4: Montana and the Demon Bear"},
        {"Heart_Ekkunar_P", "Operation 5: Pheobe and the Heart of Ekkunar"},
    };
}

// Sorted by display name, not by key: "WaterMonk" leads because it shows as "Alani". A new
// character belongs where its name sorts, since nothing sorts the list later.
QList<OrderedTextMap::Entry> pveCharacterEntries() {
    return {
        {"WaterMonk", "Alani"},
        {"SunPriestess", "Ambra"},
        {"SoulCollector", "Attikus"},
        {"PlagueBringer", "Beatrix"},
        {"RocketHawk", "Benedict"},
        {"DwarvenWarrior", "Boldur"},
        {"AssaultJump", "Caldarius"},
        {"DarkAssassin", "Deande"},
        {"LeapingLuchador", "El Dragon"},
        {"Bombirdier", "Ernest"},
        {"Blackguard", "Galilea"},
        {"PapaShotgun", "Ghalt"},
        {"SpiritMech", "ISIC"},
        {"IceGolem", "Kelvin"},
        {"SideKick", "Kid Ultra"},
        {"TacticalBuilder", "Kleese"},
        {"GentSniper", "Marquis"},
        {"MutantFist", "Mellka"},
        {"TribalHealer", "Miko"},
        {"MachineGunner", "Montana"},
        {"ChaosMage", "Orendi"},
        {"ModernSoldier", "Oscar Mike"},
        {"CornerSneaker", "Pendles"},
        {"MageBlade", "Phoebe"},
        {"DeathBlade", "Rath"},
        {"RogueCommander", "Reyna"},
        {"BoyAndDjinn", "Shayne & Aurox"},
        {"DarkElf", "Thorn"},
        {"PenguinMech", "Toby"},
        {"RogueSoldier", "Whiskey Foxtrot"},
    };
}

} // namespace kelvra::home
