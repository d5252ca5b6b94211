/*
 * Keeps the legend texts in one constant array and turns a text into its one-based number. Both
 * functions read that array, so a number from legend_index and a position in the span from
 * legend_strings agree once 1 is subtracted: "HDG" is number 2 and element 1. Nothing is built at
 * run time and there is no order of calls to keep. An entry put in anywhere but at the end raises
 * the number of each entry behind it, so numbers already fixed elsewhere would then mean other
 * texts.
 */
#include "airframe/legends.h"

#include <stdexcept>

namespace vz::airframe {

namespace {
// Index k + 1 is strings[k]; the order is part of the data (the shader names them by index).
constexpr std::string_view strings[] = {
    "IAS/MACH", "HDG", "ALT", "VERT SPD", "LNAV", "VNAV", "FL CH", "HOLD", "A/T ARM", "F/D", "APP", "LOC",
    "BANK LIMIT", "CMD", "DISENGAGE", "MINS", "BARO", "MAP", "PLN", "VOR", "RANGE", "WXR", "STA", "WPT", "ARPT",
    "DATA", "POS", "TERR", "FUEL CONTROL", "RUN", "CUTOFF", "STAB TRIM", "AUTO", "ALTN", "GEAR", "UP", "DN", "OFF",
    "AUTOBRAKES", "RTO", "DISARM", "MAX AUTO", "GND PROX", "FLAP", "OVRD", "SOURCE", "IRS", "FMC", "NAV", "ON",
    "ARMED", "EMER LIGHTS", "ENG START", "CON", "NORM", "FLT", "FUEL JETTISON", "NOZZLE", "X FEED", "MAIN", "PUMPS",
    "CTR", "STAB", "HYD", "DEMAND", "ELEC", "GEN CONT", "BUS TIE", "DRIVE DISC", "BATTERY", "STBY POWER", "APU",
    "EXT PWR", "ALIGN", "ATT", "NACELLE", "WING", "ANTI-ICE", "WINDOW HEAT", "WIPER", "LANDING", "OUTBD", "INBD",
    "RWY TURNOFF", "TAXI", "BEACON", "STROBE", "LOGO", "IND LTS", "TEST", "BRT", "PACKS", "TRIM AIR", "RECIRC",
    "AFT CARGO", "HI FLOW", "OUTFLOW", "CABIN ALT", "LDG ALT", "YAW DAMPER", "UPR", "LWR", "PASS OXYGEN",
    "SEAT BELTS", "NO SMOKING", "CAPT", "F/O", "PUSH", "TO/GA", "REV", "SPEED BRAKE", "FLAPS", "CARGO FIRE", "DISCH",
    "ARM", "FWD", "AFT", "ENG FIRE", "1", "2", "3", "4", "CHR", "ET", "RESET", "FLOOD", "PANEL", "DOME", "STORM",
    "GLARESHIELD", "INTERPHONE", "VHF L", "VHF C", "VHF R", "HF L", "HF R", "MIC", "PA", "SAT", "AUDIO", "XPDR",
    "STBY", "TA/RA", "TILT", "GAIN", "EVAC", "COMMAND", "PARK BRAKE", "BRAKE SOURCE", "PUSH HEADREST", "PULL",
    "LOCK OVRD", "NOSE/BODY", "SPD", "THR", "SEL", "V/S", "ALT HOLD", "HDG SEL", "VALVE", "FAULT", "IGN", "BLEED",
    "ISLN", "DUCT", "SMOKE EVAC", "CALL", "ATC", "EICAS", "ENG", "STAT", "ELEC/HYD", "FUEL", "ECS", "DRS", "CANC",
    "RCL", "EFIS", "DSPL", "CTL", "SYS", "CDU", "EIU", "UP 1 5 10 20", "25 30", "DOWN", "EPR", "N1", "EGT", "N2",
    "FF", "OIL P", "OIL T", "OIL Q", "VIB", "TAT", "SAT", "TOTAL FUEL", "GROSS WT", "KGS X 1000", "CAB ALT", "RATE",
    "GS", "TAS", "MAG", "VOR L", "VOR R", "CARPE", "DERBY", "SFO", "OAK", "NM", "SPD", "VNAV PTH", "VNAV SPD", "STD",
    "MCP SPD", "IN", "HPA", "FPV", "MTRS", "ACT RTE 1 LEGS", "CARPE", "2219.0Z", "35.0NM", "TFC", "PACK 2 OFF",
    "APU RUNNING", "DUCT PRESS", "MASTER", "WARNING", "CAUTION", "RA", "DH", "WINDSHEAR", "CMD L", "CMD C", "CMD R",
    "DISC", "TO", "CRZ", "CLB", "REF", "PROG", "EXEC", "INIT", "MENU", "LEGS", "DEP ARR", "FIX", "NAV RAD",
    "PREV PAGE", "NEXT PAGE", "CLR", "DEL", "25", "30", "DANGER", "FIRE", "MASTER CAUTION", "EXTGH", "A/A", "A/G",
    "MASTER ARM", "EMERG JETT", "APU FIRE", "IR COOL", "HMD", "SPIN", "NIGHT", "CONT", "5", "6", "7", "8", "9", "0",
    "ENT", "I/P", "ADF", "VOL", "COMM 1", "COMM 2", "EMCON", "A/P", "IFF", "TCN", "ILS", "D/L", "BCN", "ON/OFF",
    "DAY", "BLK LVL", "W/B", "BAL", "AOA", "INS", "LOCK", "SHOOT", "MODE", "QTY", "ZONE", "INT", "CRS", "ECM",
    "LDG GEAR", "NOSE", "LEFT", "RIGHT", "HALF", "FULL", "EXT LT", "FCS", "COMM", "INTR LT", "SNSR", "KY-58",
    "DEFOG", "IDLE", "MIL", "MAX", "CANOPY", "EJECTION SEAT", "UPPER", "RWS", "TWS", "STT", "RSET", "SIL", "AZ",
    "EL", "OPR", "ADI", "HSI", "SA", "STORES", "SUPT", "BIT", "FPAS", "CHKLST", "UFC", "TAC", "WYPT", "SEQ1", "SCL",
    "DCLTR", "MK-82", "AIM-9X", "AIM-120", "GUN", "PRGM", "T/R", "RCV", "X", "Y", "71X", "M", "RPM", "TEMP", "NOZ",
    "OIL", "BINGO", "T", "I", "L", "R", "G", "N", "E", "S", "W", "DIST", "RNG", "40", "TEB", "OXY", "UHF", "TACAN",
    "LIGHTS", "DEF", "SAS", "AUTOPILOT", "SPIKE", "FWD BYPASS", "AFT BYPASS", "L UNSTART", "R UNSTART", "CIT",
    "FUEL LOW", "CG", "PITOT HEAT", "OIL PRESS", "SENSOR", "VIEWSIGHT", "RADAR", "MAP PROJ",
};
}  // namespace

// The span points straight at the constant array, which lives as long as the program, so callers
// may keep it without copying. Element k carries index k + 1: a caller holding index 1 reads
// element 0, "IAS/MACH", and must deal with index 0 before subtracting, as the unsigned result
// would wrap round.
std::span<const std::string_view> legend_strings() { return strings; }

// Compares whole texts, case and blanks included, so "hdg" finds nothing. Some texts stand in the
// table twice, among them "SPD", "SAT" and "CARPE"; the later one of such a pair can be reached
// only by its number.
std::uint32_t legend_index(std::string_view text) {
    // Walking from the front is what makes the earlier of two equal entries win; a search from the
    // back or a sorted copy would change the numbers returned.
    for (std::size_t i = 0; i < std::size(strings); ++i)
        if (strings[i] == text) return static_cast<std::uint32_t>(i + 1);
    // Builders only name texts of the table: anything else is a fault of the builder.
    throw std::logic_error("no legend string \"" + std::string(text) + "\"");
}

}  // namespace vz::airframe
