#include "render/lettering.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

namespace vz::render {

namespace {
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

std::uint32_t glyph_code(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    switch (c) {
        case 'N': return 10;
        case 'E': return 11;
        case 'S': return 12;
        case 'W': return 13;
        case '.': return 14;
        case '/': return 38;
        case '-': return 39;
        case '+': return 40;
        case ':': return 41;
        case '<': return 43;
        case '>': return 44;
        case '(': return 45;
        case ')': return 46;
        case '[': return 47;
        case ']': return 48;
        case '*': return 49;
        case '\'': return 50;
        case '#': return 51;
        default: break;
    }
    // The other capitals follow the compass letters in alphabetical order from 16 (A) to 37 (Z).
    static constexpr std::string_view letters = "ABCDFGHIJKLMOPQRTUVXYZ";
    auto at = letters.find(c);
    return at == std::string_view::npos ? space_glyph : static_cast<std::uint32_t>(16 + at);
}

std::array<std::uint32_t, 4> pack_string(std::string_view text) {
    std::array<std::uint32_t, 4> w{};
    std::size_t n = std::min(text.size(), max_string_glyphs);
    for (std::size_t k = 0; k < max_string_glyphs; ++k) {
        std::uint32_t g = k < n ? glyph_code(text[k]) : space_glyph;
        w[k / 4] |= g << (8 * (k % 4));
    }
    w[3] |= static_cast<std::uint32_t>(n) << 24;
    return w;
}

std::span<const std::string_view> cockpit_strings() { return strings; }

std::string string_name(std::string_view text) {
    std::string n = "S_";
    for (char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        n.push_back(keep ? c : '_');
    }
    return n;
}

std::string string_table_text() {
    auto table = cockpit_strings();
    const std::size_t count = table.size() + 1;
    std::string s = fmt::format("const uvec4 STRS[{}] = uvec4[{}](\n", count, count);
    auto entry = [&](std::string_view text, bool last) {
        auto w = pack_string(text);
        s += fmt::format("    uvec4({:#x}u, {:#x}u, {:#x}u, {:#x}u){}\n", w[0], w[1], w[2], w[3], last ? "" : ",");
    };
    entry("", table.empty());
    for (std::size_t i = 0; i < table.size(); ++i) entry(table[i], i + 1 == table.size());
    s += ");\n";
    std::unordered_set<std::string> named;
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string name = string_name(table[i]);
        if (!named.insert(name).second) continue;
        s += fmt::format("const uint {} = {}u;\n", name, i + 1);
    }
    return s;
}

}  // namespace vz::render
