// Fuzzes the JSBSim and YASim readers with arbitrary documents: reading, function building
// and evaluation, and the YASim solver. Includes are looked up in a folder that holds nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fgmodel/jsb_eval.h"
#include "fgmodel/jsb_reader.h"
#include "fgmodel/text.h"
#include "fgmodel/yasim.h"
#include "../fuzz_entry.h"

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto jsb = vz::jsbsim::parse_fdm_config(text, "/nonexistent/vz-fuzz-aircraft");
    if (jsb) {
        vz::jsbsim::CoefficientContext ctx{&*jsb, 90, 0.002377, jsb->flap_max_deg.value_or(30)};
        for (double alpha : {-5.0, 4.0, 20.0}) (void)vz::jsbsim::coefficients_at(ctx, alpha, 10, 1);
    }
    auto ya = vz::yasim::read_airplane(text, "a", "d", "fuzz");
    if (ya.model) {
        vz::jsbsim::CoefficientContext ctx{&*ya.model, 90, 0.002377, 30};
        (void)vz::jsbsim::coefficients_at(ctx, 6, 15, 1);
    }
    pugi::xml_document doc;
    if (vz::fgmodel::parse_xml(doc, text)) {
        auto e = vz::jsbsim::build_function(doc.document_element());
        if (e) {
            vz::jsbsim::JsbProperties props;
            (void)vz::jsbsim::eval_function(*e, props);
        }
    }
    return 0;
}
