// JSBSim function trees: building from XML and evaluating against a property map.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "fgmodel/jsb_eval.h"
#include "fgmodel/jsb_expr.h"
#include "fgmodel/text.h"

namespace {

using namespace vz::jsbsim;

BuildResult build(const std::string& xml) {
    pugi::xml_document doc;
    auto p = vz::fgmodel::parse_xml(doc, xml);
    if (!p) return std::unexpected("xml: " + p.error());
    return build_function(doc.document_element());
}

double eval(const std::string& xml, JsbProperties& props) {
    auto e = build(xml);
    EXPECT_TRUE(e.has_value()) << xml << " -> " << (e ? "" : e.error());
    return e ? eval_function(*e, props) : std::nan("");
}

double eval(const std::string& xml) {
    JsbProperties props;
    return eval(xml, props);
}

TEST(JsbsimExprBuild, ErrorsCarryTheirTexts) {
    struct Case {
        const char* xml;
        const char* error;
    };
    const Case cases[] = {
        {"<abs><description>x</description></abs>", "<abs> without an argument"},
        {"<abs><property>a</property><frob/></abs>", "unsupported operation <frob>"},
        {"<function><description>only words</description></function>", "<function> without an argument"},
        {"<value></value>", "bad <value> \"\""},
        {"<v>1,5</v>", "bad <value> \"1,5\""},
        {"<value>a\"b\\c</value>", "bad <value> \"a\\\"b\\\\c\""},
        {"<table><independentVar>a</independentVar></table>", "<table> without <tableData>"},
        {"<table><independentVar>a</independentVar><tableData>0 1 10</tableData></table>",
         "a 1D table needs x y pairs"},
        {"<table><independentVar>a</independentVar><independentVar lookup=\"column\">b</independentVar>"
         "<tableData>  \n  </tableData></table>",
         "an empty 2D table"},
        {"<table><independentVar>a</independentVar><independentVar lookup=\"column\">b</independentVar>"
         "<tableData>0 1 2 3\n 0 1 2 3</tableData></table>",
         "a table row has 3 values for 4 columns"},
        {"<table><independentVar>a</independentVar><independentVar lookup=\"column\">b</independentVar>"
         "<independentVar lookup=\"table\">c</independentVar>"
         "<tableData breakPoint=\"x1\">0 1\n0 1 2</tableData></table>",
         "bad breakPoint"},
        {"<table><independentVar>a</independentVar><tableData>0 1\n2 3m</tableData></table>",
         "bad number \"3m\" in a table"},
        // Values that are not finite never reach a flight model.
        {"<value>nan</value>", "bad <value> \"nan\""},
        {"<value>-inf</value>", "bad <value> \"-inf\""},
        {"<value>1e999</value>", "bad <value> \"1e999\""},
        {"<table><independentVar>a</independentVar><tableData>0 1\n2 inf</tableData></table>",
         "bad number \"inf\" in a table"},
    };
    for (const Case& c : cases) {
        auto r = build(c.xml);
        ASSERT_FALSE(r.has_value()) << c.xml;
        EXPECT_EQ(r.error(), c.error) << c.xml;
    }
}

TEST(JsbsimExprBuild, ShapesOfTheTree) {
    auto sum = build("<sum/>");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->kind, ExprKind::Sum);
    EXPECT_TRUE(sum->operands.empty());

    auto q = build("<quotient><value>1</value><!-- c --><value>2</value> text <v>3</v></quotient>");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->operands.size(), 3u);

    auto f = build("<function><description>d</description><product><p>a</p></product></function>");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, ExprKind::Product);

    auto p = build("<property>- aero/alpha-rad</property>");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->property, (PropertyRef{"aero/alpha-rad", true}));

    auto v = build("<value> 1e-3 </value>");
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->value, 0.001);

    for (const char* r : {"<random/>", "<urandom/>"}) {
        auto c = build(r);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind, ExprKind::Constant);
        EXPECT_EQ(c->value, 0.0);
    }
    // Not-equal is spelled as JSBSim spells it; "nt" is no element of its functions.
    auto cmp = build("<nq><v>1</v><v>2</v></nq>");
    ASSERT_TRUE(cmp);
    EXPECT_EQ(op_name(cmp->compare), "nq");
    EXPECT_EQ(build("<nt><v>1</v><v>2</v></nt>").error(), "unsupported operation <nt>");
    // <pi/> is a constant, <t> a table as <p> is a property.
    auto pi = build("<pi/>");
    ASSERT_TRUE(pi);
    EXPECT_EQ(pi->kind, ExprKind::Constant);
    EXPECT_DOUBLE_EQ(pi->value, std::numbers::pi);
    auto t = build("<t><independentVar>x</independentVar><tableData>0 1\n10 2</tableData></t>");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->kind, ExprKind::Table);
    auto call = build("<interpolate1d><v>1</v></interpolate1d>");
    ASSERT_TRUE(call);
    EXPECT_EQ(op_name(call->call), "interpolate1d");
}

TEST(JsbsimExprBuild, Tables) {
    // The same 1D table written on two lines and on one.
    for (const char* data : {"0 1\n10 2", "0 1 10 2"}) {
        auto t = build(std::string("<table><independentVar>x</independentVar><tableData>") + data +
                       "</tableData></table>");
        ASSERT_TRUE(t) << t.error();
        EXPECT_EQ(t->table.row_breakpoints, (std::vector<double>{0, 10}));
        ASSERT_EQ(t->table.slabs.size(), 1u);
        EXPECT_EQ(t->table.slabs[0], (std::vector<std::vector<double>>{{1}, {2}}));
    }
    // Blank lines at either end, CR LF line ends, and two data blocks of which only the first counts.
    auto t2 = build(
        "<table><independentVar lookup=\"row\">r</independentVar>"
        "<independentVar lookup=\"column\">c</independentVar>"
        "<tableData>\r\n\n   0  5\r\n 1 10 20\n 2 30 40\n   \t \n</tableData>"
        "<tableData>0 5\n1 0 0</tableData></table>");
    ASSERT_TRUE(t2) << t2.error();
    EXPECT_EQ(t2->table.column_breakpoints, (std::vector<double>{0, 5}));
    EXPECT_EQ(t2->table.row_breakpoints, (std::vector<double>{1, 2}));
    ASSERT_EQ(t2->table.slabs.size(), 1u);
    EXPECT_EQ(t2->table.slabs[0], (std::vector<std::vector<double>>{{10, 20}, {30, 40}}));

    auto col_only = build(
        "<table><independentVar lookup=\"column\">c</independentVar><tableData>0 1\n0 1 2</tableData></table>");
    ASSERT_TRUE(col_only);
    ASSERT_EQ(col_only->table.inputs.size(), 2u);
    EXPECT_EQ(col_only->table.inputs[0].name, "");
    EXPECT_EQ(col_only->table.inputs[1].name, "c");

    // Some files write the input as a <property> child, on lines of its own, and negated.
    auto child = build("<table><independentVar lookup=\"row\">\n  <property>aero/alpha-rad</property>\n</independentVar>"
                       "<independentVar lookup=\"column\"><property>-fcs/flap-pos-deg</property></independentVar>"
                       "<tableData>0 1\n0 1 2</tableData></table>");
    ASSERT_TRUE(child) << child.error();
    ASSERT_EQ(child->table.inputs.size(), 2u);
    EXPECT_EQ(child->table.inputs[0].name, "aero/alpha-rad");
    EXPECT_EQ(child->table.inputs[1].name, "fcs/flap-pos-deg");
    EXPECT_TRUE(child->table.inputs[1].negated);

    auto t3 = build(
        "<table><independentVar>r</independentVar><independentVar lookup=\"column\">c</independentVar>"
        "<independentVar lookup=\"table\">t</independentVar>"
        "<tableData breakPoint=\"0\">0 1\n0 1 2\n1 3 4</tableData>"
        "<tableData breakPoint=\"10\">0 1\n0 11 12\n1 13 14</tableData>"
        "<tableData breakPoint=\" 20 \">0 1\n0 21 22\n1 23 24</tableData></table>");
    ASSERT_TRUE(t3) << t3.error();
    EXPECT_EQ(t3->table.slabs.size(), 3u);
    EXPECT_EQ(t3->table.table_breakpoints, (std::vector<double>{0, 10, 20}));
    JsbProperties props;
    set_property(props, "r", 0.5);
    set_property(props, "c", 0.5);
    set_property(props, "t", 5);
    // Block 0 at (0.5, 0.5) is 2.5, block 1 is 12.5; halfway between them gives 7.5.
    EXPECT_DOUBLE_EQ(eval_function(*t3, props), 7.5);
}

// Each block of a 3-D table is a 2-D table of its own: here the two blocks have other row
// breakpoints, other row counts and other columns, and each is looked up in its own.
TEST(JsbsimExprBuild, ThreeDimensionalTablesKeepEachBlocksBreakpoints) {
    auto t = build(
        "<table><independentVar lookup=\"row\">r</independentVar>"
        "<independentVar lookup=\"column\">c</independentVar>"
        "<independentVar lookup=\"table\">t</independentVar>"
        "<tableData breakPoint=\"0\">0 1\n0 0 0\n10 10 20</tableData>"
        "<tableData breakPoint=\"1\">0 2\n-10 -1 -1\n0 0 0\n5 50 50\n20 200 200</tableData></table>");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->table.block_row_breakpoints,
              (std::vector<std::vector<double>>{{0, 10}, {-10, 0, 5, 20}}));
    EXPECT_EQ(t->table.block_column_breakpoints, (std::vector<std::vector<double>>{{0, 1}, {0, 2}}));
    struct Case {
        double r, c, t, want;
    } cases[] = {
        {5, 0.5, 0, 7.5},           // block 0: halfway along both
        {5, 0.5, 1, 50},            // block 1: its row at 5
        {10, 2, 0, 20},             // block 0's last column and row
        {5, 1, 0.5, 0.5 * 10 + 0.5 * 50},
    };
    for (const Case& c : cases) {
        JsbProperties props;
        set_property(props, "r", c.r);
        set_property(props, "c", c.c);
        set_property(props, "t", c.t);
        EXPECT_DOUBLE_EQ(eval_function(*t, props), c.want) << c.r << " " << c.c << " " << c.t;
    }
}

TEST(JsbsimExprBuild, RefusesOverLimits) {
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<sum>";
    deep += "<v>1</v>";
    for (int i = 0; i < 100; ++i) deep += "</sum>";
    auto r = build(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "a function nests deeper than 64 levels");

    std::string big = "<table><independentVar>x</independentVar><tableData>";
    for (int i = 0; i < 60000; ++i) big += "1 2\n";
    big += "</tableData></table>";
    auto b = build(big);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), "a table has more than 100000 numbers");
}

TEST(JsbsimEval, OperatorResults) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* xml;
        double want;
    };
    const Case cases[] = {
        {"<quotient><v>5</v><v>0</v></quotient>", 0},
        {"<quotient><v>5</v></quotient>", 5},
        {"<quotient/>", 0},
        {"<pow><v>3</v></pow>", 3},
        {"<pow><v>2</v><v>10</v></pow>", 1024},
        {"<difference><v>10</v><v>3</v><v>2</v></difference>", 5},
        {"<difference><v>10</v></difference>", 10},
        {"<difference/>", 0},
        {"<product/>", 1},
        {"<sum><v>1.5</v><v>2</v></sum>", 3.5},
        {"<min/>", inf},
        {"<max/>", -inf},
        {"<sqrt><v>-4</v></sqrt>", 0},
        {"<sqrt><v>9</v></sqrt>", 3},
        {"<ln><v>0</v></ln>", 0},
        {"<log10><v>1000</v></log10>", 3},
        {"<asin><v>2</v></asin>", std::numbers::pi / 2},
        {"<acos><v>-5</v></acos>", std::numbers::pi},
        {"<sign><v>0</v></sign>", 1},
        {"<sign><v>-0.1</v></sign>", -1},
        {"<mod><v>7</v><v>0</v></mod>", 0},
        {"<fmod><v>-7</v><v>3</v></fmod>", -1},
        {"<fraction><v>-1.25</v></fraction>", -0.25},
        {"<integer><v>-1.75</v></integer>", -1},
        // The case nearest the selector, as JSBSim rounds it.
        {"<switch><v>1.7</v><v>10</v><v>20</v><v>30</v></switch>", 30},
        {"<switch><v>1.49</v><v>10</v><v>20</v><v>30</v></switch>", 20},
        {"<switch><v>0.5</v><v>10</v><v>20</v><v>30</v></switch>", 20},
        {"<switch><v>-3</v><v>10</v><v>20</v><v>30</v></switch>", 10},
        {"<roundmultiple><v>7.4</v><v>2.5</v></roundmultiple>", 7.5},
        {"<roundmultiple><v>-7.4</v><v>5</v></roundmultiple>", -5},
        {"<roundmultiple><v>2.5</v></roundmultiple>", 3},
        {"<roundmultiple><v>7.4</v><v>0</v></roundmultiple>", 7.4},
        {"<product><pi/><v>2</v></product>", 2 * std::numbers::pi},
        {"<switch><v>5</v><v>10</v><v>20</v><v>30</v></switch>", 0},
        {"<avg><v>1</v><v>2</v><v>6</v></avg>", 3},
        {"<and/>", 1},
        {"<or/>", 0},
        {"<not><v>0</v></not>", 1},
        {"<atan2><v>1</v><v>0</v></atan2>", std::numbers::pi / 2},
        {"<toradians><v>180</v></toradians>", std::numbers::pi},
        {"<ifthen><v>0</v><v>1</v><v>2</v></ifthen>", 2},
        {"<ifthen><v>1</v><v>1</v></ifthen>", 1},
        {"<ifthen><v>0</v><v>1</v></ifthen>", 0},
        {"<le><v>2</v><v>2</v></le>", 1},
        {"<gt><v>2</v></gt>", 1},
        {"<interpolate1d><v>5</v><v>0</v><v>1</v><v>10</v><v>2</v><v>99</v></interpolate1d>", 1.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(eval(c.xml), c.want) << c.xml;
}

TEST(JsbsimEval, NotANumberRules) {
    JsbProperties props;
    set_property(props, "n", std::nan(""));
    EXPECT_EQ(eval("<lt><p>n</p><v>1</v></lt>", props), 0.0);
    EXPECT_EQ(eval("<nq><p>n</p><v>1</v></nq>", props), 1.0);
    EXPECT_EQ(eval("<sign><p>n</p></sign>", props), 1.0);
    EXPECT_EQ(eval("<max><v>2</v><p>n</p></max>", props), 2.0);
    EXPECT_EQ(eval("<min><p>n</p></min>", props), std::numeric_limits<double>::infinity());
    EXPECT_EQ(eval("<switch><p>n</p><v>10</v><v>20</v></switch>", props), 10.0);
    // A NaN condition takes the then-branch, and the else-branch is still read.
    EXPECT_EQ(eval("<ifthen><p>n</p><v>7</v><p>else/prop</p></ifthen>", props), 7.0);
    EXPECT_TRUE(props.missing.contains("else/prop"));
}

TEST(JsbsimEval, TableLookups) {
    const std::string t1 =
        "<table><independentVar>x</independentVar><tableData>0 1\n10 2</tableData></table>";
    for (auto [x, want] : {std::pair{-5.0, 1.0}, {5.0, 1.5}, {50.0, 2.0}}) {
        JsbProperties props;
        set_property(props, "x", x);
        EXPECT_DOUBLE_EQ(eval(t1, props), want) << x;
    }
    const std::string flat =
        "<table><independentVar>x</independentVar><tableData>5 1\n5 3</tableData></table>";
    for (auto [x, want] : {std::pair{5.0, 1.0}, {6.0, 3.0}}) {
        JsbProperties props;
        set_property(props, "x", x);
        EXPECT_DOUBLE_EQ(eval(flat, props), want) << x;
    }
    JsbProperties nan_props;
    set_property(nan_props, "x", std::nan(""));
    EXPECT_TRUE(std::isnan(eval(t1, nan_props)));

    // A negated input and a column lookup between breakpoints.
    JsbProperties props;
    set_property(props, "r", -1.5);
    set_property(props, "c", 2.5);
    EXPECT_DOUBLE_EQ(eval("<table><independentVar>-r</independentVar>"
                          "<independentVar lookup=\"column\">c</independentVar>"
                          "<tableData>0 5\n1 10 20\n2 30 40</tableData></table>",
                          props),
                     0.5 * (15 + 35));

    // An input slot nobody filled reads the empty name.
    JsbProperties empty;
    eval("<table><independentVar lookup=\"column\">c</independentVar><tableData>0 1\n0 1 2</tableData></table>",
         empty);
    EXPECT_TRUE(empty.missing.contains(""));
}

TEST(JsbsimEval, PropertyMapRecordsMissingNamesOnce) {
    JsbProperties props;
    EXPECT_EQ(get_property(props, "a/b"), 0.0);
    EXPECT_EQ(get_property(props, "a/b"), 0.0);
    EXPECT_EQ(props.missing.size(), 1u);
    EXPECT_TRUE(props.values.empty());
    set_property(props, "a/b", 4);
    EXPECT_EQ(get_property(props, "a/b"), 4.0);
    EXPECT_TRUE(props.missing.contains("a/b"));
    set_property(props, "A/B", 1);  // letter case counts
    EXPECT_EQ(get_property(props, "a/b"), 4.0);
}

TEST(JsbsimEval, OperandHelpers) {
    std::vector<PropertyRef> vars{{"a", false}, {"b", true}};
    JsbProperties props;
    set_property(props, "a", 2);
    set_property(props, "b", 3);
    EXPECT_EQ(independent_variable_value(vars, 0, props), 2.0);
    EXPECT_EQ(independent_variable_value(vars, 5, props), -3.0);
    std::vector<double> five{1, 2, 3, 4, 5};
    auto [xs, ys] = split_pairs(five);
    EXPECT_EQ(xs, (std::vector<double>{1, 3}));
    EXPECT_EQ(ys, (std::vector<double>{2, 4}));
}

}  // namespace
