#include "platform/KeyedArchive.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/Base64.h"
#include "platform/Plist.h"
#include "platform/PredicateFormat.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "BuildPaths.h"

namespace pelorin {

inline void PrintTo(const Predicate& p, std::ostream* os) { *os << predicateFormat(p); }

namespace {

namespace fs = std::filesystem;

Predicate parsed(const std::string& format) {
    PredicateParseResult r = parsePredicateFormat(format);
    EXPECT_TRUE(r.ok()) << format << ": " << r.error;
    return r.predicate.value_or(Predicate::falsePredicate());
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path fixture(const char* name) { return fs::path(PELORIN_TESTDATA_DIR) / "predicate" / name; }

// The archive as a property-list value; references read as {"CF$UID": n},
// which is also how an XML archive writes them.
Value archiveValue(const Predicate& p) {
    std::optional<Bytes> bytes = archivePredicate(p);
    EXPECT_TRUE(bytes.has_value());
    std::optional<Value> v = parsePlist(text(bytes.value_or(Bytes{})));
    EXPECT_TRUE(v.has_value());
    return v.value_or(Value());
}

std::string xmlOf(const Value& archive) {
    std::string error;
    std::optional<std::string> xml = writePlist(archive, PlistFormat::Xml, &error);
    EXPECT_TRUE(xml.has_value()) << error;
    return xml.value_or("");
}

Value uid(std::int64_t n) { return Value(Value::Dictionary{{"CF$UID", Value(n)}}); }

Value::Array& objectsOf(Value& archive) { return *(*archive.dictionaryPtr())["$objects"].arrayPtr(); }

std::int64_t uidOf(const Value* ref) {
    const Value* n = ref ? ref->find("CF$UID") : nullptr;
    return n ? n->toInteger().value_or(-1) : -1;
}

// The object a reference names, and its class name.
const Value& deref(const Value& archive, const Value* ref) {
    static const Value none;
    std::int64_t index = uidOf(ref);
    const Value::Array* objects = archive.find("$objects")->arrayPtr();
    if (index < 0 || index >= static_cast<std::int64_t>(objects->size())) return none;
    return (*objects)[static_cast<std::size_t>(index)];
}

std::string classOf(const Value& archive, const Value& object) {
    const Value* name = deref(archive, object.find("$class")).find("$classname");
    return name ? name->toString().value_or("") : "";
}

std::int64_t indexOfClass(const Value& archive, const std::string& name) {
    const Value::Array& objects = *archive.find("$objects")->arrayPtr();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].isDictionary() && classOf(archive, objects[i]) == name) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

using testing::TempFolder;

const char* const kRoundTripFormats[] = {
    "inputFullPath CONTAINS[c] \"site\"",
    ("(inputFullPath ENDSWITH[c] \".scss\" OR inputFullPath ENDSWITH[c] \".css\") AND "
     "(NOT inputFullPath CONTAINS[c] \"vendor\")"),
    "inputFilename BEGINSWITH[d] \"R\xC3\xA9sum\xC3\xA9 \xF0\x9F\x93\x84\"",
    "inputFilename MATCHES[cd] \"^_.*\\\\.kit$\" OR inputFilename LIKE \"*.min.?s\"",
    "a < 1 AND b <= -2 AND c > 3.25 AND d >= 9007199254740993 AND e == -70000 AND f != 4294967296",
    "flag == nil OR \"const\" == inputAbbreviatedPath OR real == 1e-7",
    "folder.parent.name ==[c] \"x\"",
    "TRUEPREDICATE",
    "FALSEPREDICATE",
    "NOT (NOT TRUEPREDICATE)",
};

TEST(KeyedArchive, WrittenArchivesReadBackAsTheSamePredicate) {
    std::vector<Predicate> predicates;
    for (const char* format : kRoundTripFormats) predicates.push_back(parsed(format));
    // Shapes the text form does not show: compounds of one and of none,
    // Booleans.
    predicates.push_back(Predicate::orPredicate({parsed("inputFullPath CONTAINS[c] \"p\"")}));
    predicates.push_back(Predicate::andPredicate({}));
    predicates.push_back(Predicate::comparison("flag", PredicateOperator::EqualTo, Value(true)));
    predicates.push_back(Predicate::comparison("text", PredicateOperator::EqualTo,
                                               Value(std::string(40, 'x'))));
    for (const Predicate& p : predicates) {
        std::string error;
        std::optional<Bytes> bytes = archivePredicate(p, &error);
        ASSERT_TRUE(bytes) << predicateFormat(p) << ": " << error;
        std::optional<Predicate> back = unarchivePredicate(text(*bytes), &error);
        ASSERT_TRUE(back) << predicateFormat(p) << ": " << error;
        EXPECT_EQ(*back, p);

        std::optional<std::string> b64 = encodePredicateBase64(p);
        ASSERT_TRUE(b64);
        EXPECT_EQ(decodePredicateBase64(*b64), p);
    }
}

// What other installations read: the platform archiver's layout of these
// classes.
TEST(KeyedArchive, WritesTheKeyedArchiverLayout) {
    Value a = archiveValue(parsed("inputFullPath CONTAINS[c] \"site\""));
    EXPECT_EQ(*a.find("$archiver"), Value("NSKeyedArchiver"));
    EXPECT_EQ(*a.find("$version"), Value(100000));
    const Value::Array& objects = *a.find("$objects")->arrayPtr();
    EXPECT_EQ(objects.at(0), Value("$null"));

    const Value& root = deref(a, a.find("$top")->find("root"));
    EXPECT_EQ(classOf(a, root), "NSComparisonPredicate");
    const Value& classDescription = deref(a, root.find("$class"));
    EXPECT_EQ(*classDescription.find("$classes"),
              Value(Value::Array{"NSComparisonPredicate", "NSPredicate", "NSObject"}));

    const Value& op = deref(a, root.find("NSPredicateOperator"));
    EXPECT_EQ(classOf(a, op), "NSInPredicateOperator");
    EXPECT_EQ(*op.find("NSOperatorType"), Value(99));
    EXPECT_EQ(*op.find("NSModifier"), Value(0));
    EXPECT_EQ(*op.find("NSFlags"), Value(1));

    const Value& left = deref(a, root.find("NSLeftExpression"));
    EXPECT_EQ(classOf(a, left), "NSKeyPathExpression");
    EXPECT_EQ(*left.find("NSExpressionType"), Value(3));
    EXPECT_EQ(deref(a, left.find("NSSelectorName")), Value("valueForKey:"));
    const Value& operand = deref(a, left.find("NSOperand"));
    EXPECT_EQ(classOf(a, operand), "NSSelfExpression");
    EXPECT_EQ(*operand.find("NSExpressionType"), Value(1));
    const Value& args = deref(a, left.find("NSArguments"));
    EXPECT_EQ(classOf(a, args), "NSArray");
    const Value& spec = deref(a, &args.find("NS.objects")->arrayPtr()->at(0));
    EXPECT_EQ(classOf(a, spec), "NSKeyPathSpecifierExpression");
    EXPECT_EQ(*spec.find("NSExpressionType"), Value(10));
    EXPECT_EQ(deref(a, spec.find("NSKeyPath")), Value("inputFullPath"));

    const Value& right = deref(a, root.find("NSRightExpression"));
    EXPECT_EQ(classOf(a, right), "NSConstantValueExpression");
    EXPECT_EQ(*right.find("NSExpressionType"), Value(0));
    EXPECT_EQ(deref(a, right.find("NSConstantValue")), Value("site"));

    // Operator classes and their fields, per operator.
    struct OperatorCase {
        const char* format;
        const char* cls;
        const char* field;
        Value value;
    };
    const OperatorCase ops[] = {
        {"a < 1", "NSComparisonPredicateOperator", "NSVariant", Value(0)},
        {"a >=[c] 'x'", "NSComparisonPredicateOperator", "NSOptions", Value(1)},
        {"a ==[cd] 'x'", "NSEqualityPredicateOperator", "NSOptions", Value(3)},
        {"a != 1", "NSEqualityPredicateOperator", "NSNegate", Value(true)},
        {"a == 1", "NSEqualityPredicateOperator", "NSNegate", Value(false)},
        {"a MATCHES[d] 'x'", "NSMatchingPredicateOperator", "NSFlags", Value(2)},
        {"a LIKE 'x'", "NSLikePredicateOperator", "NSFlags", Value(0)},
        {"a BEGINSWITH 'x'", "NSSubstringPredicateOperator", "NSPosition", Value(0)},
        {"a ENDSWITH 'x'", "NSSubstringPredicateOperator", "NSPosition", Value(1)},
    };
    for (const OperatorCase& c : ops) {
        Value archive = archiveValue(parsed(c.format));
        std::int64_t index = indexOfClass(archive, c.cls);
        ASSERT_GE(index, 0) << c.format;
        const Value& object = archive.find("$objects")->arrayPtr()->at(static_cast<std::size_t>(index));
        ASSERT_NE(object.find(c.field), nullptr) << c.format;
        EXPECT_EQ(*object.find(c.field), c.value) << c.format;
    }

    // A NOT is a compound of type 0 over an array of one.
    Value n = archiveValue(parsed("NOT a == 1"));
    const Value& compound = deref(n, n.find("$top")->find("root"));
    EXPECT_EQ(classOf(n, compound), "NSCompoundPredicate");
    EXPECT_EQ(*compound.find("NSCompoundPredicateType"), Value(0));
    EXPECT_EQ(deref(n, compound.find("NSSubpredicates")).find("NS.objects")->arrayPtr()->size(), 1u);
}

TEST(KeyedArchive, PlistutilAcceptsTheArchive) {
    if (Process::findExecutable("plistutil", std::getenv("PATH") ? std::getenv("PATH") : "").empty()) {
        GTEST_SKIP() << "plistutil is not installed";
    }
    TempFolder dir;
    // The bytes behind the text a configuration file carries.
    Predicate p = parsed(kRoundTripFormats[1]);
    std::optional<std::string> b64 = encodePredicateBase64(p);
    ASSERT_TRUE(b64);
    std::optional<std::string> bytes = base64DecodeToString(*b64);
    ASSERT_TRUE(bytes);
    {
        std::ofstream out(dir.path() / "archive.bin", std::ios::binary);
        out << *bytes;
    }
    auto plistutil = [&](const char* in, const char* format, const char* out) {
        ProcessOptions o;
        o.executable = "plistutil";
        o.arguments = {"-i", (dir.path() / in).string(), "-f", format, "-o",
                       (dir.path() / out).string()};
        o.timeout = std::chrono::seconds(20);
        return Process::runSync(o);
    };
    ProcessResult toXml = plistutil("archive.bin", "xml", "archive.xml");
    ASSERT_TRUE(toXml.succeeded()) << toXml.launchError << toXml.standardError;
    std::string xml = readFile(dir.path() / "archive.xml");
    EXPECT_NE(xml.find("<string>NSKeyedArchiver</string>"), std::string::npos);
    EXPECT_NE(xml.find("<string>NSCompoundPredicate</string>"), std::string::npos);

    // The XML form of the same archive reads back too.
    EXPECT_EQ(unarchivePredicate(xml), p);
}

TEST(KeyedArchive, ReadsArchivesWithSharedObjectsAndOtherSpellings) {
    // A shared key path, a mutable array, a mutable string constant, a
    // nested key path and a nil constant, as the fixture's writer laid them
    // out.
    const std::string expected =
        "inputFullPath ENDSWITH[c] \".scss\" AND (NOT inputFullPath CONTAINS[cd] \"vendor\") AND "
        "parent.name != nil";
    std::string error;
    std::optional<Predicate> fromXml = unarchivePredicate(readFile(fixture("shared-objects.plist")), &error);
    ASSERT_TRUE(fromXml) << error;
    EXPECT_EQ(predicateFormat(*fromXml), expected);
    std::optional<Predicate> fromBase64 =
        decodePredicateBase64(readFile(fixture("shared-objects.b64")), &error);
    ASSERT_TRUE(fromBase64) << error;
    EXPECT_EQ(*fromBase64, *fromXml);
}

TEST(KeyedArchive, HostileArchivesGiveNoPredicate) {
    const Predicate sample = parsed("(a CONTAINS[c] 'x' OR b == 1) AND NOT c ENDSWITH 'y'");
    const Value good = archiveValue(sample);
    auto rootIndex = [](const Value& a) { return uidOf(a.find("$top")->find("root")); };

    struct Case {
        const char* name;
        std::function<void(Value&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"unknown class",
         [&](Value& a) {
             Value& cls = objectsOf(a)[static_cast<std::size_t>(uidOf(
                 objectsOf(a)[static_cast<std::size_t>(rootIndex(a))].find("$class")))];
             (*cls.dictionaryPtr())["$classname"] = Value("NSBlockPredicate");
         },
         "unsupported class NSBlockPredicate"},
        {"function expression",
         [&](Value& a) {
             std::int64_t i = indexOfClass(a, "NSKeyPathExpression");
             Value& cls = objectsOf(a)[static_cast<std::size_t>(
                 uidOf(objectsOf(a)[static_cast<std::size_t>(i)].find("$class")))];
             (*cls.dictionaryPtr())["$classname"] = Value("NSFunctionExpression");
         },
         "NSFunctionExpression is not supported"},
        {"subquery expression",
         [&](Value& a) {
             std::int64_t i = indexOfClass(a, "NSConstantValueExpression");
             Value& cls = objectsOf(a)[static_cast<std::size_t>(
                 uidOf(objectsOf(a)[static_cast<std::size_t>(i)].find("$class")))];
             (*cls.dictionaryPtr())["$classname"] = Value("NSSubqueryExpression");
         },
         "NSSubqueryExpression is not supported"},
        {"cycle",
         [&](Value& a) {
             // The root AND lists itself among its operands.
             const Value& root = objectsOf(a)[static_cast<std::size_t>(rootIndex(a))];
             std::int64_t arrayIndex = uidOf(root.find("NSSubpredicates"));
             Value& array = objectsOf(a)[static_cast<std::size_t>(arrayIndex)];
             (*array.dictionaryPtr())["NS.objects"].arrayPtr()->push_back(uid(rootIndex(a)));
         },
         "cyclic reference"},
        {"operator type as text",
         [&](Value& a) {
             std::int64_t i = indexOfClass(a, "NSInPredicateOperator");
             (*objectsOf(a)[static_cast<std::size_t>(i)].dictionaryPtr())["NSOperatorType"] = Value("99");
         },
         "not an integer"},
        {"subpredicates are a string",
         [&](Value& a) {
             objectsOf(a).push_back(Value("not an array"));
             Value& root = objectsOf(a)[static_cast<std::size_t>(rootIndex(a))];
             (*root.dictionaryPtr())["NSSubpredicates"] =
                 uid(static_cast<std::int64_t>(objectsOf(a).size() - 1));
         },
         "expected an archived object"},
        {"unknown compound type",
         [&](Value& a) {
             (*objectsOf(a)[static_cast<std::size_t>(rootIndex(a))].dictionaryPtr())
                 ["NSCompoundPredicateType"] = Value(7);
         },
         "unknown compound predicate type"},
        {"operator class disagrees with type",
         [&](Value& a) {
             std::int64_t i = indexOfClass(a, "NSInPredicateOperator");
             (*objectsOf(a)[static_cast<std::size_t>(i)].dictionaryPtr())["NSOperatorType"] = Value(8);
         },
         "does not match its type"},
        {"ANY modifier",
         [&](Value& a) {
             std::int64_t i = indexOfClass(a, "NSInPredicateOperator");
             (*objectsOf(a)[static_cast<std::size_t>(i)].dictionaryPtr())["NSModifier"] = Value(2);
         },
         "ANY and ALL are not supported"},
        {"unsupported option bits",
         [&](Value& a) {
             std::int64_t i = indexOfClass(a, "NSInPredicateOperator");
             (*objectsOf(a)[static_cast<std::size_t>(i)].dictionaryPtr())["NSFlags"] = Value(8);
         },
         "unsupported comparison options"},
        {"reference out of range",
         [&](Value& a) { (*(*a.dictionaryPtr())["$top"].dictionaryPtr())["root"] = uid(100000); },
         "out of range"},
        {"root is nil",
         [&](Value& a) { (*(*a.dictionaryPtr())["$top"].dictionaryPtr())["root"] = uid(0); },
         "expected a predicate"},
        {"root is a string",
         [&](Value& a) {
             objectsOf(a).push_back(Value("text"));
             (*(*a.dictionaryPtr())["$top"].dictionaryPtr())["root"] =
                 uid(static_cast<std::int64_t>(objectsOf(a).size() - 1));
         },
         "expected an archived object"},
        {"another archiver",
         [&](Value& a) { (*a.dictionaryPtr())["$archiver"] = Value("OtherArchiver"); },
         "not a keyed archive"},
        {"objects not a list",
         [&](Value& a) { (*a.dictionaryPtr())["$objects"] = Value("x"); },
         "not a keyed archive"},
    };
    for (const Case& c : cases) {
        Value damaged = good;
        c.damage(damaged);
        std::string error;
        EXPECT_FALSE(unarchivePredicate(xmlOf(damaged), &error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(KeyedArchive, DeepOrExplosiveGraphsGiveNoPredicate) {
    // A NOT nested far deeper than any condition.
    Value::Array objects{Value("$null")};
    objects.push_back(Value(Value::Dictionary{{"$classname", Value("NSCompoundPredicate")}}));
    objects.push_back(Value(Value::Dictionary{{"$classname", Value("NSArray")}}));
    objects.push_back(Value(Value::Dictionary{{"$classname", Value("NSTruePredicate")}}));
    objects.push_back(Value(Value::Dictionary{{"$class", uid(3)}}));  // 4: TRUEPREDICATE
    std::int64_t inner = 4;
    for (int i = 0; i < 600; ++i) {
        objects.push_back(Value(Value::Dictionary{{"$class", uid(2)}, {"NS.objects", Value::Array{uid(inner)}}}));
        objects.push_back(Value(Value::Dictionary{{"$class", uid(1)},
                                                  {"NSCompoundPredicateType", Value(0)},
                                                  {"NSSubpredicates", uid(static_cast<std::int64_t>(objects.size() - 1))}}));
        inner = static_cast<std::int64_t>(objects.size() - 1);
    }
    auto archiveWithRoot = [&](std::int64_t root) {
        return Value(Value::Dictionary{{"$archiver", Value("NSKeyedArchiver")},
                                       {"$version", Value(100000)},
                                       {"$top", Value(Value::Dictionary{{"root", uid(root)}})},
                                       {"$objects", Value(objects)}});
    };
    std::string error;
    EXPECT_FALSE(unarchivePredicate(xmlOf(archiveWithRoot(inner)), &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    // Twenty NOTs are fine.
    EXPECT_EQ(unarchivePredicate(xmlOf(archiveWithRoot(4 + 2 * 20)), &error).has_value(), true) << error;

    // An AND whose two operands are the same object, forty levels down:
    // shared, not cyclic, but 2^40 comparisons when unfolded.
    objects.resize(5);
    inner = 4;
    for (int i = 0; i < 40; ++i) {
        objects.push_back(Value(Value::Dictionary{{"$class", uid(2)}, {"NS.objects", Value::Array{uid(inner), uid(inner)}}}));
        objects.push_back(Value(Value::Dictionary{{"$class", uid(1)},
                                                  {"NSCompoundPredicateType", Value(1)},
                                                  {"NSSubpredicates", uid(static_cast<std::int64_t>(objects.size() - 1))}}));
        inner = static_cast<std::int64_t>(objects.size() - 1);
    }
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(unarchivePredicate(xmlOf(archiveWithRoot(inner)), &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    // Property lists nested beyond any archive, in both forms.
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 20000; ++i) xml += "<array>";
    for (int i = 0; i < 20000; ++i) xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(unarchivePredicate(xml, &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST(KeyedArchive, DamagedPropertyListsGiveNoPredicate) {
    const std::string good = text(*archivePredicate(parsed(kRoundTripFormats[1])));
    ASSERT_TRUE(unarchivePredicate(good));
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"header only", "bplist00"},
        {"first half", good.substr(0, good.size() / 2)},
        {"without last byte", good.substr(0, good.size() - 1)},
        {"text", "not an archive at all"},
        {"XML without end", "<?xml version=\"1.0\"?><plist><dict><key>$archiver</key>"},
        {"XML with a NUL in a string",
         std::string("<?xml version=\"1.0\"?><plist><dict><key>$archiver</key><string>NSKeyed") +
             '\0' + "Archiver</string></dict></plist>"},
        {"XML with a NUL entity",
         "<?xml version=\"1.0\"?><plist><dict><key>$archiver</key><string>NSKeyed&#0;Archiver"
         "</string></dict></plist>"},
    };
    // Bytes that are not UTF-8 in a string of an XML archive: the archive
    // would not write back as it read.
    {
        std::string xml = readFile(fixture("shared-objects.plist"));
        ASSERT_TRUE(unarchivePredicate(xml));
        const auto at = xml.find("inputFullPath");
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, 13, "input\x92\x8FPath");
        cases.push_back({"XML string not UTF-8", xml});
    }
    // Trailer fields damaged one at a time.
    auto withByte = [&](std::size_t fromEnd, char value) {
        std::string s = good;
        s[s.size() - fromEnd] = value;
        return s;
    };
    cases.push_back({"offset size 0", withByte(26, 0)});
    cases.push_back({"reference size 9", withByte(25, 9)});
    cases.push_back({"object count huge", withByte(24, '\x7f')});
    cases.push_back({"top object out of range", withByte(16, '\x7f')});
    cases.push_back({"offset table out of range", withByte(8, '\x7f')});
    // Every object offset pointed at the header.
    {
        std::string s = good;
        std::size_t offsetSize = static_cast<unsigned char>(s[s.size() - 26]);
        std::size_t table = 0;
        for (int k = 0; k < 8; ++k) table = (table << 8) | static_cast<unsigned char>(s[s.size() - 8 + k]);
        for (std::size_t i = table; i + offsetSize <= s.size() - 32; ++i) s[i] = 0;
        cases.push_back({"offsets into header", s});
    }
    // Any byte of the archive damaged in turn: read or refused, never a
    // crash.
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (unsigned char mask : {0x01, 0x5A, 0xFF}) {
            std::string s = good;
            s[i] = static_cast<char>(s[i] ^ mask);
            (void)unarchivePredicate(s);
        }
    }
    for (const auto& [name, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(unarchivePredicate(bytes, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(KeyedArchive, Base64DecodingSkipsCharactersOutsideTheAlphabet) {
    Predicate p = parsed("inputFullPath CONTAINS[c] \"site\"");
    std::string b64 = *encodePredicateBase64(p);
    std::string wrapped;
    for (std::size_t i = 0; i < b64.size(); ++i) {
        if (i % 20 == 0) wrapped += "\r\n \t*";
        wrapped += b64[i];
    }
    EXPECT_EQ(decodePredicateBase64(wrapped), p);
    std::string error;
    EXPECT_FALSE(decodePredicateBase64("", &error));
    EXPECT_FALSE(decodePredicateBase64("abc", &error));
    EXPECT_EQ(error, "not Base64 text");
    EXPECT_FALSE(decodePredicateBase64(base64Encode(std::string("hello world")), &error));
}

}  // namespace
}  // namespace pelorin
