// Live reports: METAR station objects and forecast answers decoded for the weather.
#include <cmath>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "weather/livewx.h"

using nlohmann::json;
using namespace vz::livewx;

namespace {

// A failed decode is recorded without ending the test, and a default LiveWeather stands in for the
// result, so a loop over many reports goes on to the next one. The dumped JSON tells which report
// failed.
LiveWeather metar(const json& j) {
    auto r = decode_metar(j);
    EXPECT_TRUE(r.has_value()) << j.dump();
    return r.value_or(LiveWeather{});
}

// Builds a station with weather words and a wind speed but no clouds and no raw text, so storm,
// rain and showers can come from the words alone.
LiveWeather wx(const std::string& words) {
    return metar({{"icaoId", "TEST"}, {"wxString", words}, {"wspd", 5}});
}

}  // namespace

TEST(MetarWords, IntensityShowersThunderAndVicinity) {
    struct Case { const char* words; double storm, rain; bool showers; };
    // Rain steps are 0.3, 0.55 and 0.85 for light, plain and heavy. A shower or thunder group
    // halves them: "+TSRA" gives 0.85 / 2 = 0.425 and "-SHRA" gives 0.3 / 2 = 0.15. Thunder sets
    // the storm to 0.75 even when it is recent or in the vicinity, while recent rain counts for
    // nothing. "TSSHRA" is thunder and not showers, so its flag stays false. The single letter "R"
    // is too short to be a group and must decode to nothing.
    const Case cases[] = {
        {"+TSRA", 0.75, 0.425, false}, {"-SHRA", 0.25, 0.15, true}, {"VCSH", 0.2, 0, true},
        {"VCTS", 0.75, 0, false},      {"RERA", 0, 0, false},       {"RETS", 0.75, 0, false},
        {"-DZ", 0, 0.12, false},       {"+RA BR", 0, 0.85, false},  {"TSSHRA", 0.75, 0.275, false},
        {"+SHRA", 0.5, 0.425, true},   {"SN", 0, 0, false},         {"", 0, 0, false},
        {"-RA +DZ", 0, 0.3, false},    {"R", 0, 0, false},
    };
    for (const Case& c : cases) {
        LiveWeather w = wx(c.words);
        EXPECT_NEAR(w.storm_amount, c.storm, 1e-6) << c.words;
        EXPECT_NEAR(w.rain, c.rain, 1e-6) << c.words;
        EXPECT_EQ(w.showers, c.showers) << c.words;
    }
    // Showers need some cloud to fall from, so a report without layers still gets at least the
    // 0.45 of a scattered layer. The storm of 0.25 is too weak for the 6000 m depth, which leaves
    // 1800 m.
    LiveWeather sh = wx("-SHRA");
    EXPECT_GE(sh.low_cover, 0.45f);
    EXPECT_EQ(sh.cloud_depth_m, 1800.0f);
}

TEST(MetarClouds, LayersCoversAndBase) {
    // Takes the layers and the station elevation in metres. Layer bases are in feet above the
    // station, while the decoded base is in metres above sea level.
    auto layers = [](json clouds, double elev) {
        return metar({{"icaoId", "X"}, {"elev", elev}, {"clouds", clouds}});
    };
    // The layers are listed out of height order on purpose of the check: the base must come from
    // the lowest one, 2000 / 3.28084 + 100 = 709.6 m, whatever its place in the array. The cover
    // is that of the densest low layer, 0.75 for BKN, and not of the lowest.
    LiveWeather a = layers(json::array({{{"cover", "BKN"}, {"base", 4500}}, {{"cover", "FEW"}, {"base", 2000}}}), 100);
    EXPECT_NEAR(*a.cloud_base_m, 709.6, 0.05);
    EXPECT_FLOAT_EQ(a.low_cover, 0.75f);
    EXPECT_FLOAT_EQ(a.mid_cover, 0.0f);
    EXPECT_EQ(a.cloud_depth_m, 2500.0f);
    // The parser alone shows the same conversion for the upper layer: 4500 / 3.28084 + 100 =
    // 1471.6 m.
    auto parsed = parse_metar_clouds(json::array({{{"cover", "FEW"}, {"base", 2000}}, {{"cover", "BKN"}, {"base", 4500}}}), 100);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_NEAR(parsed[1].base, 1471.6, 0.05);

    // A layer at 10000 ft belongs to the mid cover, so SCT must leave the low cover at the 0.2 of
    // FEW. Among the real reports below, 6000 ft still counts as low and 6600 ft as mid.
    LiveWeather b = layers(json::array({{{"cover", "FEW"}, {"base", 1000}}, {{"cover", "SCT"}, {"base", 10000}}}), 0);
    EXPECT_FLOAT_EQ(b.low_cover, 0.2f);
    EXPECT_FLOAT_EQ(b.mid_cover, 0.45f);
    EXPECT_NEAR(*b.cloud_base_m, 304.8, 0.01);

    // 200 ft is only 61 m, so the base is raised to the floor of 300 m. The other entries have no
    // base or are not objects at all; they are passed over and do not spoil the report.
    LiveWeather c = layers(json::array({{{"cover", "OVC"}, {"base", 200}}, {{"cover", "CLR"}}, {{"cover", "SCT"}}, 7}), 0);
    EXPECT_FLOAT_EQ(*c.cloud_base_m, 300.0f);
    EXPECT_FLOAT_EQ(c.low_cover, 1.0f);

    // A clear sky keeps a trace of low cover, 0.03, but has no base. Readers must therefore test
    // cloud_base_m before using it, even though the cover is not zero.
    LiveWeather none = layers(json::array({{{"cover", "CLR"}}}), 0);
    EXPECT_FLOAT_EQ(none.low_cover, 0.03f);
    EXPECT_FLOAT_EQ(none.mid_cover, 0.0f);
    EXPECT_FALSE(none.cloud_base_m);
}

TEST(MetarVisibility, TextsNumbersAndHaze) {
    // visib may be a number or a text in statute miles, and km is empty where no usable distance
    // can be read. An empty distance gives the clear-air haze of 1.
    struct Case { json visib; std::optional<double> km; double haze; };
    // Miles are multiplied by 1.609: "1 1/2" is a whole part plus a fraction, 1.5 * 1.609 = 2.4135
    // km. A trailing plus or a leading M marks a bound and not a distance, so both give no value.
    // Zero denominators and "inf" are refused as well, which keeps infinities and NaN out of the
    // haze.
    const Case cases[] = {
        {"10+", std::nullopt, 1.0},  {6, 9.654, 3.474},       {"1 1/2", 2.4135, 40},
        {"M1/4", std::nullopt, 1.0}, {"abc", std::nullopt, 1.0}, {" 3 ", 4.827, 40},
        {"", 0.0, 40},               {"0/0", std::nullopt, 1.0}, {"1/0", std::nullopt, 1.0},
        {"inf", std::nullopt, 1.0},  {true, std::nullopt, 1.0},
    };
    for (const Case& c : cases) {
        auto km = metar_visibility_km(c.visib);
        // This has to be an ASSERT: it ends the test before an empty optional could be
        // dereferenced below.
        ASSERT_EQ(km.has_value(), c.km.has_value()) << c.visib.dump();
        if (c.km) {
            EXPECT_NEAR(*km, *c.km, 1e-6) << c.visib.dump();
        }
        LiveWeather w = metar({{"icaoId", "X"}, {"visib", c.visib}});
        EXPECT_NEAR(w.haze, c.haze, 0.01) << c.visib.dump();
        EXPECT_TRUE(std::isfinite(w.haze));
    }
    // CAVOK clears whatever the visibility says.
    EXPECT_EQ(metar({{"icaoId", "X"}, {"visib", 1}, {"rawOb", "X 1SM CAVOK"}}).haze, 1.0f);
    // The flag says whether the air is free of obscuring words. With it set, haze falls in a
    // straight line from 3.5 at 9.5 km to 1 at 24.5 km, so 15 km gives 3.5 - 5.5 / 6 = 2.583.
    // Without it the same 15 km gives 29.45. At 8 km both sit at 40.
    struct Haze { double km; bool clear; double haze; };
    for (Haze h : {Haze{15, true, 2.583}, Haze{15, false, 29.45}, Haze{8, true, 40}, Haze{8, false, 40},
                   Haze{9.5, true, 3.5}, Haze{24.5, true, 1}, Haze{20, false, 21.7}, Haze{30, false, 13.9}})
        EXPECT_NEAR(haze_from_visibility(h.km, h.clear), h.haze, 0.05) << h.km;
    // Obscuring words make the air hazy.
    EXPECT_NEAR(metar({{"icaoId", "X"}, {"visib", 15 / 1.609}, {"wxString", "BR"}}).haze, 29.45, 0.01);
}

TEST(MetarWindAndPressure, Members) {
    // A variable wind has no direction, so the optional stays empty and is not set to 0, which
    // would mean north. Without a gust value the factor rests at its lower limit of 0.1.
    LiveWeather vrb = metar({{"icaoId", "X"}, {"wdir", "VRB"}, {"wspd", 3}});
    EXPECT_FALSE(vrb.wind_from_deg);
    EXPECT_DOUBLE_EQ(vrb.gust_factor, 0.1);
    // The gust factor is the excess over the mean wind in m/s times 0.125: (30 - 20) / 1.94384 *
    // 0.125 = 0.643.
    LiveWeather g = metar({{"icaoId", "X"}, {"wdir", 240}, {"wspd", 20}, {"wgst", 30}});
    EXPECT_EQ(*g.wind_from_deg, 240);
    EXPECT_NEAR(g.gust_factor, 0.643, 1e-3);
    EXPECT_NEAR(g.wind_speed_ms, 20 / 1.94384, 1e-12);
    struct Q { json altim; std::optional<double> qnh; };
    // Pressure is accepted from 850 hPa, that value included, while 1100 is already refused. A
    // text is not converted, even if it reads as a plausible number. A refused pressure leaves the
    // optional empty and does not fail the report.
    for (const Q& q : {Q{1013.2, 1013.2}, Q{1100, std::nullopt}, Q{849, std::nullopt}, Q{850, 850.0}, Q{"1013", std::nullopt}}) {
        LiveWeather w = metar({{"icaoId", "X"}, {"altim", q.altim}});
        EXPECT_EQ(w.qnh_hpa, q.qnh) << q.altim.dump();
    }
    // A station without a text identifier is the case that fails the whole decode; a wrong type,
    // an absent key and a non-object share one error.
    EXPECT_EQ(decode_metar({{"icaoId", 5}}).error(), "unreadable METAR");
    EXPECT_EQ(decode_metar(json::object()).error(), "unreadable METAR");
    EXPECT_EQ(decode_metar(json::array()).error(), "unreadable METAR");
}

// Real reports, with the values their text states, in the service's JSON form.
TEST(MetarReal, PublishedReports) {
    // The cases below fill these fields by position, so a new field must be added at the same
    // place in every case. Wind is in knots as reported, and base is in metres above sea level.
    struct Case {
        json st;
        std::optional<double> wdir;
        double wspd_kt;
        double gust;
        double low, mid;
        std::optional<double> base;
        double storm, rain, haze;
        std::optional<double> qnh;
        bool showers;
    };
    auto cl = [](const char* c, int ft) { return json{{"cover", c}, {"base", ft}}; };
    // The raw text matters besides the decoded members. EDDS has no weather words, and its TCU
    // alone gives storm 0.2 and showers. A CB lifts the 0.25 of "-SHRA" to 0.45 for ULLI and EFJY;
    // the showers flag holds for ULLI with its scattered base but not for EFJY under a single
    // overcast layer. EHAM's 6.21 miles are 9.99 km and would give a haze near 3.4, but CAVOK sets
    // it to 1.
    const Case cases[] = {
        {{{"icaoId", "KPIE"}, {"rawOb", "KPIE 260853Z AUTO 02013G17KT 10SM CLR 17/07 A2998 RMK AO2 SLP153 T01720072 57000"},
          {"elev", 3}, {"wdir", 20}, {"wspd", 13}, {"wgst", 17}, {"visib", "10+"}, {"altim", 1015.2},
          {"clouds", json::array({{{"cover", "CLR"}}})}},
         20, 13, 4 / 1.94384 * 0.125, 0.03, 0, std::nullopt, 0, 0, 1, 1015.2, false},
        {{{"icaoId", "EDDS"}, {"rawOb", "EDDS 081620Z 29010KT 9999 FEW040TCU 09/M03 Q1012 NOSIG"}, {"elev", 389},
          {"wdir", 290}, {"wspd", 10}, {"visib", "6+"}, {"altim", 1012}, {"clouds", json::array({cl("FEW", 4000)})}},
         290, 10, 0.1, 0.2, 0, 4000 / 3.28084 + 389, 0.2, 0, 1, 1012, true},
        {{{"icaoId", "LBBG"},
          {"rawOb", "METAR LBBG 041600Z 12012MPS 090V150 1400 R04/P1500N R22/P1500U +SN BKN022 OVC050 M04/M07 Q1020 NOSIG"},
          {"elev", 27}, {"wdir", 120}, {"wspd", 23}, {"visib", 0.87}, {"wxString", "+SN"}, {"altim", 1020},
          {"clouds", json::array({cl("BKN", 2200), cl("OVC", 5000)})}},
         120, 23, 0.1, 1.0, 0, 2200 / 3.28084 + 27, 0, 0, 40, 1020, false},
        {{{"icaoId", "KTTN"},
          {"rawOb", "METAR KTTN 051853Z 04011KT 1/2SM VCTS SN FZFG BKN003 OVC010 M02/M02 A3006 RMK AO2 TSB40 SLP176"},
          {"elev", 65}, {"wdir", 40}, {"wspd", 11}, {"visib", "1/2"}, {"wxString", "VCTS SN FZFG"}, {"altim", 1017.9},
          {"clouds", json::array({cl("BKN", 300), cl("OVC", 1000)})}},
         40, 11, 0.1, 1.0, 0, 300, 0.75, 0, 40, 1017.9, false},
        {{{"icaoId", "KSFO"}, {"rawOb", "KSFO 070121Z 19023KT 1 1/2SM R28R/6000VP6000FT -RA BKN004 BKN013 OVC035 15/12 A2970"},
          {"elev", 3}, {"wdir", 190}, {"wspd", 23}, {"visib", "1 1/2"}, {"wxString", "-RA"}, {"altim", 1005.8},
          {"clouds", json::array({cl("BKN", 400), cl("BKN", 1300), cl("OVC", 3500)})}},
         190, 23, 0.1, 1.0, 0, 300, 0, 0.3, 40, 1005.8, false},
        {{{"icaoId", "KEYW"}, {"rawOb", "KEYW 291553Z VRB03KT CLR 17/09 A3009 RMK AO2 SLP189 T01670089 $"}, {"elev", 1},
          {"wdir", "VRB"}, {"wspd", 3}, {"altim", 1019.0}, {"clouds", json::array({{{"cover", "CLR"}}})}},
         std::nullopt, 3, 0.1, 0.03, 0, std::nullopt, 0, 0, 1, 1019.0, false},
        {{{"icaoId", "KDVO"}, {"rawOb", "KDVO 022335Z AUTO 4SM BR BKN007 BKN013 12/12 A2988 RMK AO2"}, {"elev", 1},
          {"wdir", 0}, {"wspd", 0}, {"visib", 4}, {"wxString", "BR"}, {"altim", 1011.9},
          {"clouds", json::array({cl("BKN", 700), cl("BKN", 1300)})}},
         0, 0, 0.1, 0.75, 0, 300, 0, 0, 40, 1011.9, false},
        {{{"icaoId", "KLAX"},
          {"rawOb", "METAR KLAX 180845Z COR 19004G10KT 10SM SHRA FEW018 SCT028 OVC040 18/02 A2990 RMK RAE10 P0000"},
          {"elev", 38}, {"wdir", 190}, {"wspd", 4}, {"wgst", 10}, {"visib", "10+"}, {"wxString", "SHRA"}, {"altim", 1012.5},
          {"clouds", json::array({cl("FEW", 1800), cl("SCT", 2800), cl("OVC", 4000)})}},
         190, 4, 6 / 1.94384 * 0.125, 1.0, 0, 1800 / 3.28084 + 38, 0.35, 0.275, 1, 1012.5, true},
        {{{"icaoId", "EHAM"}, {"rawOb", "EHAM 100125Z 33004KT CAVOK M00/M01 Q1026 NOSIG"}, {"elev", -3}, {"wdir", 330},
          {"wspd", 4}, {"visib", 6.21}, {"altim", 1026}},
         330, 4, 0.1, 0.03, 0, std::nullopt, 0, 0, 1, 1026, false},
        {{{"icaoId", "ULLI"}, {"rawOb", "ULLI 172030Z 23004MPS 9999 -SHRA SCT022CB BKN043 OVC066 13/10 Q1010 NOSIG"},
          {"elev", 24}, {"wdir", 230}, {"wspd", 8}, {"visib", "6+"}, {"wxString", "-SHRA"}, {"altim", 1010},
          {"clouds", json::array({cl("SCT", 2200), cl("BKN", 4300), cl("OVC", 6600)})}},
         230, 8, 0.1, 0.75, 1.0, 2200 / 3.28084 + 24, 0.45, 0.15, 1, 1010, false},
        {{{"icaoId", "EFJY"}, {"rawOb", "EFJY 201050Z AUTO 16007KT 9999 -SHRA OVC060CB 15/09 Q1017"}, {"elev", 139},
          {"wdir", 160}, {"wspd", 7}, {"visib", "6+"}, {"wxString", "-SHRA"}, {"altim", 1017},
          {"clouds", json::array({cl("OVC", 6000)})}},
         160, 7, 0.1, 1.0, 0, 6000 / 3.28084 + 139, 0.45, 0.15, 1, 1017, false},
        {{{"icaoId", "EFKI"}, {"rawOb", "EFKI 172020Z AUTO 00000KT 2600 BR SKC 09/09 Q1006"}, {"elev", 194}, {"wdir", 0},
          {"wspd", 0}, {"visib", 1.62}, {"wxString", "BR"}, {"altim", 1006}, {"clouds", json::array({{{"cover", "SKC"}}})}},
         0, 0, 0.1, 0.03, 0, std::nullopt, 0, 0, 40, 1006, false},
        {{{"icaoId", "EFVR"}, {"rawOb", "EFVR 171950Z AUTO 27006KT 220V310 9999 VV060 13/12 Q1006"}, {"elev", 175},
          {"wdir", 270}, {"wspd", 6}, {"visib", "6+"}, {"altim", 1006}, {"clouds", json::array({cl("VV", 6000)})}},
         270, 6, 0.1, 1.0, 0, 6000 / 3.28084 + 175, 0, 0, 1, 1006, false},
        {{{"icaoId", "EFVA"}, {"rawOb", "EFVA 171850Z AUTO 24028G42KT CAVOK 15/11 Q1008"}, {"elev", 19}, {"wdir", 240},
          {"wspd", 28}, {"wgst", 42}, {"visib", "6+"}, {"altim", 1008}},
         240, 28, 14 / 1.94384 * 0.125, 0.03, 0, std::nullopt, 0, 0, 1, 1008, false},
    };
    for (const Case& c : cases) {
        std::string id = c.st["icaoId"];
        LiveWeather w = metar(c.st);
        EXPECT_EQ(w.source, id);
        EXPECT_EQ(w.raw_report, c.st["rawOb"].get<std::string>()) << id;
        EXPECT_EQ(w.wind_from_deg, c.wdir) << id;
        EXPECT_NEAR(w.wind_speed_ms, c.wspd_kt / 1.94384, 1e-9) << id;
        EXPECT_NEAR(w.gust_factor, c.gust, 1e-9) << id;
        EXPECT_NEAR(w.low_cover, c.low, 1e-6) << id;
        EXPECT_NEAR(w.mid_cover, c.mid, 1e-6) << id;
        // Both sides must agree on having a base before either is dereferenced.
        ASSERT_EQ(w.cloud_base_m.has_value(), c.base.has_value()) << id;
        if (c.base) {
            EXPECT_NEAR(*w.cloud_base_m, *c.base, 0.01) << id;
        }
        EXPECT_NEAR(w.storm_amount, c.storm, 1e-6) << id;
        EXPECT_NEAR(w.rain, c.rain, 1e-6) << id;
        EXPECT_NEAR(w.haze, c.haze, 1e-4) << id;
        EXPECT_EQ(w.qnh_hpa, c.qnh) << id;
        EXPECT_EQ(w.showers, c.showers) << id;
        // The order of the tests is the rule: a storm above 0.3 wins over the cover. KLAX, with
        // storm 0.35 under an overcast, gets 6000 m; LBBG, overcast without a storm, gets 2500 m;
        // EDDS, with storm 0.2 and few clouds, gets 1800 m.
        EXPECT_EQ(w.cloud_depth_m, c.storm > 0.3 ? 6000.0f : c.low >= 0.75 ? 2500.0f : 1800.0f) << id;
    }
}

TEST(MetarForecast, CodesAmountsAndFailures) {
    // Wraps the given members as the "current" object and adds a wind speed of 5 when the case
    // names none, because an answer without a numeric wind speed does not decode. The extra object
    // carries members that sit beside "current", such as the elevation.
    auto fc = [](json current, json extra = json::object()) {
        json a = extra;
        current["wind_speed_10m"] = current.value("wind_speed_10m", 5.0);
        a["current"] = current;
        auto r = decode_forecast(a);
        EXPECT_TRUE(r.has_value());
        return r.value_or(LiveWeather{});
    };
    EXPECT_FLOAT_EQ(fc({{"weather_code", 3}, {"rain", 0.5}}).rain, 0.3f);
    // Code 61 reports rain, so an amount as small as 0.05 still gives the lightest step of 0.3.
    EXPECT_FLOAT_EQ(fc({{"weather_code", 61}, {"rain", 0.05}}).rain, 0.3f);
    // In a thunderstorm the general rain is held at 0.15 even for an amount of 8, which gives 0.85
    // under code 2 further down. The storm amount of 0.75 then selects the 6000 m depth, as it
    // does for a METAR.
    LiveWeather ts = fc({{"weather_code", 95}, {"rain", 8}});
    EXPECT_FLOAT_EQ(ts.rain, 0.15f);
    EXPECT_FLOAT_EQ(ts.storm_amount, 0.75f);
    EXPECT_EQ(ts.cloud_depth_m, 6000.0f);
    EXPECT_FLOAT_EQ(fc({{"weather_code", 2}, {"rain", 1}, {"showers", 2}}).rain, 0.55f);
    EXPECT_FLOAT_EQ(fc({{"weather_code", 2}, {"rain", 8}}).rain, 0.85f);
    // The mid cover is the percentage over 100, but the low cover is not: 4 comes out as 0.3 and
    // not as 0.04.
    LiveWeather covers = fc({{"cloud_cover_low", 4}, {"cloud_cover_mid", 50}});
    EXPECT_NEAR(covers.low_cover, 0.3, 1e-6);
    EXPECT_NEAR(covers.mid_cover, 0.5, 1e-6);
    LiveWeather sh = fc({{"weather_code", 81}});
    EXPECT_TRUE(sh.showers);
    EXPECT_FLOAT_EQ(sh.low_cover, 0.45f);
    // The base is estimated from the gap between temperature and dew point, 125 m for each degree
    // above the elevation: 125 * 8 + 100 = 1100 m. A dew point above the temperature counts as no
    // gap. That leaves 100 m, raised to the 300 m floor, and in the next case 800 m; a negative
    // gap would have given 550 m.
    EXPECT_FLOAT_EQ(*fc({{"temperature_2m", 20}, {"dew_point_2m", 12}}, {{"elevation", 100}}).cloud_base_m, 1100.0f);
    EXPECT_FLOAT_EQ(*fc({{"temperature_2m", 10}, {"dew_point_2m", 12}}, {{"elevation", 100}}).cloud_base_m, 300.0f);
    EXPECT_FLOAT_EQ(*fc({{"temperature_2m", 10}, {"dew_point_2m", 12}}, {{"elevation", 800}}).cloud_base_m, 800.0f);
    // Visibility comes in metres here. Fog code 45 selects the obscured scale, while code 2 uses
    // the clear one: 3.5 - 10.5 / 6 = 1.75 at 20 km.
    EXPECT_NEAR(fc({{"visibility", 20000}, {"weather_code", 45}}).haze, 21.7, 0.05);
    EXPECT_NEAR(fc({{"visibility", 20000}, {"weather_code", 2}}).haze, 1.75, 1e-4);
    EXPECT_NEAR(fc({{"visibility", 30000}, {"weather_code", 2}}).haze, 1.0, 1e-6);
    LiveWeather full = fc({{"wind_speed_10m", 10}, {"wind_gusts_10m", 14}, {"wind_direction_10m", 200},
                           {"pressure_msl", 1009.5}});
    // Forecast winds need no conversion from knots: (14 - 10) * 0.125 = 0.5.
    EXPECT_NEAR(full.gust_factor, 0.5, 1e-12);
    EXPECT_EQ(*full.wind_from_deg, 200);
    EXPECT_EQ(*full.qnh_hpa, 1009.5);
    EXPECT_EQ(full.source, "Open-Meteo");
    EXPECT_TRUE(full.raw_report.empty());
    // Without a number wind speed nothing else helps.
    json noWind = {{"current", {{"weather_code", 3}, {"temperature_2m", 10}, {"wind_speed_10m", "5"}}}};
    EXPECT_EQ(decode_forecast(noWind).error(), "unreadable Open-Meteo answer");
    EXPECT_EQ(decode_forecast(json::object()).error(), "unreadable Open-Meteo answer");
}

TEST(MetarStations, NearestWithinSixtyKilometres) {
    double lat = 40, lon = 28;
    json near = {{"icaoId", "NEAR"}, {"lat", 40.1}, {"lon", 28}};
    json nearer = {{"icaoId", "NEARER"}, {"lat", 40.05}, {"lon", 28}};
    json twin = {{"icaoId", "TWIN"}, {"lat", 40.05}, {"lon", 28}};
    json far = {{"icaoId", "FAR"}, {"lat", 41}, {"lon", 28}};
    json broken = {{"icaoId", "BROKEN"}, {"lat", "40"}, {"lon", 28}};
    // NEARER and TWIN are equally far, about 5.6 km, and the first in the array wins. NEAR is
    // about 11 km away, FAR about 111 km. BROKEN has its latitude as a text, so it is skipped and
    // the search goes on.
    EXPECT_EQ((*nearest_station(json::array({far, near, broken, nearer, twin}), lat, lon))["icaoId"], "NEARER");
    EXPECT_EQ(nearest_station(json::array(), lat, lon).error(), "no METAR station near");
    // Stations that are too far or unreadable end in the same error as an empty list, and so does
    // an answer that is not an array.
    EXPECT_EQ(nearest_station(json::array({far, broken}), lat, lon).error(), "no METAR station near");
    EXPECT_EQ(nearest_station(json::object(), lat, lon).error(), "no METAR station near");
    // One degree along the equator. The chord through the Earth is only a metre or two shorter
    // than the arc at this length.
    EXPECT_NEAR(chord_km(0, 0, 0, 1), 111.19, 0.01);
}
