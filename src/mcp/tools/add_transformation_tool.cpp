// Entry 19, add_transformation: its guidance is the agents' manual of the
// transformation actions (the groups of actions with their parameters, and
// the rules of chaining, duplicate slots, aggregation and capture references).
//
// The text is 27 lines: every line but the last (and the first three lines of
// the LOOKUP example, whose table value spans four lines) ends with a blank.
// It documents the conditional action, which the tool refuses to add; the
// text stands as agents are given it.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

constexpr std::string_view kAddTransformation =
    // 1
    "Add a transformation action to a search node. \n"
    "\n"
    // 3: capture references
    "CRITICAL \u2014 capture_ref must be a CAPTURE GROUP NAME from the search pattern (e.g. '$addr' for "
    "(?P<addr>...)) or a positional index ('$1', '$2'). It must NOT be a display name invented for the "
    "replacement string (e.g. '$addr_hex', '$len_bytes'). Using a wrong name silently no-ops the "
    "transform \u2014 the value passes through unchanged with no error message. To verify the available "
    "names, call get_tree and look at the node's searchPattern. \n"
    "\n"
    // 5: order
    "ORDER IS CRITICAL \u2014 actions execute sequentially: the OUTPUT of each step becomes the INPUT of "
    "the next. Example on value 255: dec2Hex \u2192 '0xFF' not yet; then prefix '0x' \u2192 '0xFF'; then "
    "toUpper \u2192 '0XFF' (the '0x' prefix is also uppercased). Plan the sequence carefully. Use "
    "list_transformations to see the current order, move_transformation to reorder, and "
    "remove_transformation to delete wrong actions before adding corrected ones. \n"
    "\n"
    // 7: duplicate workflow
    "DUPLICATE WORKFLOW: to make a transformed copy of capture $N while leaving $N itself unchanged: (1) "
    "add action duplicate with capture_ref=\"N\" and no params; (2) this creates sub-slot N.1 (a second "
    "duplicate creates N.2, etc.); (3) target the following transforms at capture_ref=\"N.1\" to "
    "transform only the copy; (4) reference the copy in the replacement as $N.1. Example: duplicate $4, "
    "then bin2Hex on capture_ref=\"4.1\", then use $4.1 in the replacement. IMPORTANT: the capture_ref "
    "of the duplicate action itself must be the numeric group string (e.g. \"4\"), not \"$4\" and not a "
    "name. \n"
    "\n"
    // 9
    "COLOR actions (highlight): foregroundColor/backgroundColor\u2192{color: \"#rrggbb\"} \u2014 colour the "
    "capture's text or its background. \n"
    // 10
    "STRING actions: replace\u2192{find, replace} \u2014 find is literal or regex; replace supports "
    "$1,$2,$name backrefs. prefix/postfix\u2192{text} \u2014 prepend/append text. insert\u2192{text, "
    "everyNth, direction:'Left'/'Right'} \u2014 insert text every N chars (e.g. ',' every 3 from Right = "
    "thousands separator). trim\u2192{text, direction:'Both'/'Left'/'Right'} \u2014 strip chars (empty text "
    "= whitespace). subStr\u2192{start, length, direction:'Left'/'Right'} \u2014 extract substring; "
    "direction = which end to count from. padLeft/padRight\u2192{amount, text} \u2014 pad to width "
    "'amount' using pad char 'text' (default space). split\u2192{delimiter, fieldIndex} \u2014 extract Nth "
    "field (0-based; negative = from end) from delimited string. toUpper, toLower. resetToMatch (resets "
    "to original matched text, no params). \n"
    // 11
    "BASE CONVERSION (simple name-implies-direction): hex2Dec/bin2Dec\u2192{bitWidth (optional)} \u2014 "
    "input is always hex/binary, output is always decimal. "
    "dec2Hex/dec2Bin/hex2Bin/bin2Hex/oct2Dec/dec2Oct\u2192{bitWidth (optional)} \u2014 straightforward. "
    "hexToFloat/floatToHex\u2192{bitWidth: 32 or 64} \u2014 IEEE 754 single/double conversion. \n"
    // 12
    "BITWISE (all support inputBase/outputBase \u2014 CRITICAL FOR HEX DATA): ALL bitwise actions below "
    "default to DECIMAL if inputBase/outputBase are not specified. For hex protocol data (PCIe addresses, "
    "bus payloads) ALWAYS pass inputBase:'hex' outputBase:'hex' to keep the hex representation rather "
    "than converting to/from decimal implicitly. PRECISION: hex or binary I/O \u2192 UNLIMITED width "
    "(BigInt) \u2014 any bus size works. Decimal I/O \u2192 limited to 128-bit signed range. For bus-width "
    "values always use hex/binary. leftShift/rightShift \u2192 {amount, inputBase:'hex'/'decimal'/'binary', "
    "outputBase:'hex'/'decimal'/'binary'} \u2014 shift by 'amount' bits. bitwiseAnd/bitwiseOr/bitwiseXor "
    "\u2192 {mask, inputBase, outputBase} \u2014 mask accepts: &hFF (hex), &b11111111 (binary), or plain "
    "decimal integer. bitwiseXor is useful for bit-toggling, difference detection, CRC-style operations. "
    "bitwiseNot \u2192 {inputBase, outputBase} \u2014 width inferred from input length or bitWidth param. "
    "bitSelect (also accepted as bitField) \u2192 {start (lowest bit), length (bit count), inputBase, "
    "outputBase} \u2014 Extracts a contiguous field from a register value. start is the least-significant "
    "bit index (0-based), length is the number of bits to extract. Example: extract bits 24..28 of a "
    "32-bit DW: action_type='bitSelect', params={start:24, length:5, inputBase:'hex', "
    "outputBase:'decimal'}. popcount \u2192 {inputBase} \u2014 output is always decimal count of set bits. "
    "signExtend \u2192 {bitWidth (source bits), inputBase, outputBase} \u2014 sign-extend the value. "
    "swapEndian \u2192 {amount (word width in bytes: 2, 4 or 8, default 4), inputBase, outputBase} \u2014 "
    "swap the byte order of each word. IMPORTANT: swapEndian defaults to decimal I/O. For hex addresses "
    "always specify: inputBase:'hex' outputBase:'hex' \u2014 otherwise the 8-char hex is parsed as a "
    "decimal integer, byte-swapped, and rendered as decimal (not what you want for protocol analysis). "
    "Example: swapEndian on '12345678', amount=4, inputBase:'hex', outputBase:'hex' \u2192 '78563412' \n"
    // 13
    "NUMERIC / MATH: abs, numberFormat\u2192{format}, mathExpr\u2192{expression, bigIntMode, captureBases, "
    "outputBase, decimalPlaces}. TWO MODES: (1) f64 mode (default, when bigIntMode is omitted or false): "
    "evaluated by Sablemoor's float_expr engine, f64 internally. Exact for integers up to 2^53. Supports "
    "trig, log, floor, ceil, round, PI, E, TAU. Operators: + - * / % ^ (power) == != < > <= >= (2) BigInt "
    "mode (bigIntMode: true): custom BigInt evaluator, unlimited precision for hex/binary I/O. Operators: "
    "+ - * / % ** (power) & | ^ << >> (no trig, no float). Functions: abs(x) sqrt(x) pow(a,n) min(a,b) "
    "max(a,b) gcd(a,b) not(x,bits) log2(x). Literals: 42 0xFF 0b1010. CAPTURE BASES (BigInt mode): "
    "captureBases='1=hex;addr=decimal;a.1=binary' declares the input base for each $ref. Refs not listed "
    "fall back to inputBase (default 'decimal'). This is critical \u2014 without it, hex captures like "
    "'0xDEADBEEF' are parsed as decimal 0. outputBase: 'decimal' (default), 'hex', 'binary'. In f64 mode "
    "also 'float', 'scientific'. Example (BigInt, bus XOR check): bigIntMode=true, "
    "captureBases='addr=hex;mask=hex', expression='$addr ^ $mask', outputBase='hex'. Operators: + - * / ^ "
    "(power) % (modulo). Unary: abs sqrt floor ceil round sign sin cos tan asin acos atan exp ln log2 "
    "log10. Binary: min(a,b) max(a,b) atan2(y,x). Constants: PI E TAU. NOT SUPPORTED: bitwise << >> & | ~ "
    "; use leftShift/rightShift/bitwiseAnd actions instead. NOT SUPPORTED: pow() with variable \u2014 use "
    "a^b. No if/else, loops, or strings. CROSS-CAPTURE REFS IN EXPRESSIONS: mathExpr can reference ANY "
    "sibling capture group in the same node \u2014 not just the capture the action is attached to! $1 $2 "
    "$3 \u2014 positional capture groups (0-based: $0 = full match, $1 = first group, etc.). $1.1 $2.1 "
    "\u2014 duplicate slot of a positional group (created by a duplicate action). $a.1 $b.name \u2014 "
    "scoped positional/named reference for multi-expression nodes. Example: action on capture $4 (len_dw) "
    "with expression=$4*4 gives byte count from DW count. Example: action on capture $5 (result) with "
    "expression=$2+$3 computes sum of captures 2 and 3. Example: action on capture $6 with "
    "expression=($1-$2)*1000/$3 cross-multiplies three captures. NOTE: $X inside an action on capture X "
    "reads the PRE-ACTION value. Use a duplicate first if you need to reference a previously-transformed "
    "intermediate value of the same capture. Capture refs: $1 $2 (positional), $1.1 (duplicate slot), "
    "$a.1 $b.name (scoped multi-expr). IMPORTANT: $X inside actions on capture X always sees X's value "
    "BEFORE earlier actions in the same list ran. Use a separate duplicate+compareSelect step if you need "
    "an already-transformed intermediate value, then reference the duplicate slot ($X.1). \n"
    // 14
    "NUMERIC EXTRAS: abs\u2192{inputBase, outputBase} \u2014 absolute value. numberFormat\u2192{decimalPlaces, "
    "thousands: true/false} \u2014 format a numeric capture value. decimalPlaces: INTEGER (not a format "
    "string). E.g. decimalPlaces=3 shows 3 decimal places. -1 (default) = auto: integers show no decimal, "
    "floats show as-is. thousands: true adds thousands separators (e.g. 1,234,567). DO NOT pass a format "
    "string like '0.000' \u2014 it will be ignored. Use decimalPlaces=3 instead. cyclesToTime\u2192{freqMHz, "
    "unit:'ps'/'ns'/'us'/'ms'/'s'} \u2014 convert cycle count to wall-clock time. \n"
    // 15
    "AGGREGATION (all support stateKey,inputBase,outputBase): timeDelta\u2192{stateKey, absMode: "
    "true/false} \u2014 difference from previous row (absMode=true for absolute value). "
    "runningSum/runningMin/runningMax\u2192{stateKey} \u2014 cumulative sum/min/max across all result rows. "
    "stateKey: unique string per stream \u2014 MUST be different for each aggregation to prevent "
    "cross-contamination. \n"
    // 16
    "AGGREGATION ISOLATION PATTERN \u2014 CRITICAL: Each aggregation transform mutates the capture it "
    "targets. If you add timeDelta, runningSum and runningMin to the SAME capture group they chain: "
    "timeDelta changes the value, runningSum then sees the delta, and runningMin sees the running sum. "
    "The last transform wins in the display. To track several aggregations of one source field "
    "independently, use the duplicate slot workflow: Step 1: add duplicate(copies=3) to capture $ts "
    "\u2014 creates $ts.1, $ts.2, $ts.3 (all = original $ts). Step 2: add timeDelta   to "
    "capture_ref='ts.1' with stateKey='td'. Step 3: add runningSum  to capture_ref='ts.2' with "
    "stateKey='rs'. Step 4: add runningMin  to capture_ref='ts.3' with stateKey='rm'. Now each transform "
    "works on its own isolated copy; reference $ts.1, $ts.2 and $ts.3 in the replacement. \n"
    // 17
    "ERROR CHECKING: parity\u2192{parityType:'even'/'odd', inputFormat:'hex'/'ascii'/'binary'/'decimal'}. \n"
    // 18
    "VARIABLES & MACROS: assignLocalVar/assignGlobalVar\u2192{varName} \u2014 store the value in a local "
    "(%l:name%) or global (%g:name%) variable. macro\u2192{macroName} \u2014 execute a saved action macro by "
    "name. \n"
    // 19-22: the table value of the example holds real line breaks
    "LOOKUP (multi-value mapping \u2014 USE THIS instead of chained compareSelects): lookup\u2192{table, "
    "fallback, literalFallback} \u2014 table: multi-line string, one 'key=value' entry per line, keys "
    "matched exactly after trim. fallback: 'passthrough' (keep original, DEFAULT), 'empty' (set to ''), "
    "'literal' (use literalFallback text). Example: action_type='lookup', capture_ref='$ty', "
    "params={table:'0=MRd32\n"
    "2=MRd64\n"
    "4=MWr32\n"
    "6=MWr64', fallback:'passthrough'}. Maps hex nibble to TLP type label in ONE action \u2014 far simpler "
    "than 4 chained compareSelects. \n"
    // 23
    "CONTROL: duplicate creates $N.1,$N.2,\u2026 sub-slots (plain copies of the source value). IMPORTANT "
    "\u2014 replacement string behaviour: Duplicates do NOT need to be referenced in the replacement "
    "string. When you duplicate capture $N, the transformed copy $N.1 is automatically inserted into the "
    "rendered output immediately after $N. Only reference $N in your replacement as usual \u2014 $N.1, "
    "$N.2 etc. will appear inline automatically. Explicitly placing $N.1 in the replacement string in "
    "place of $N will result in only $N.1 being shown. Explicitly placing both $N and $N.1 in the "
    "replacement string will result in the duplicate appearing twice in addition to the original. The "
    "duplicates are placed back-to-back with no separation \u2014 add a separate prefix transformation on "
    "$N.1 to insert a separator. Ordering is critical: run any value operations (e.g. bin2Hex) on $N.1 "
    "FIRST, then add the prefix separator so the prefix is not processed by the value operations. "
    "WORKFLOW: duplicate $N \u2192 add value transforms to $N.1 \u2192 add prefix separator to $N.1. "
    "compareSelect\u2192{operator, value, trueOutput, falseOutput} \u2014 compare the value and write "
    "trueOutput or falseOutput (see the chaining rules below). conditional\u2192{conditionMode, "
    "conditionOperator, conditionValue, conditionValueSource, conditionNumericFormat, "
    "conditionElseEnabled, trueActions, falseActions} \u2014 runs trueActions (nested action list, each "
    "needing its own id/captureGroup/actionType/params) when the condition holds, and falseActions when "
    "it does not and conditionElseEnabled=true. conditionMode: 'string' (== !=); 'numeric' (== != < > <= "
    ">= after parsing both sides in conditionNumericFormat: decimal/hex/binary/double); 'regex' "
    "(conditionValue is the pattern); 'math' evaluates a mathExpr-style expression given in params.text, "
    "with the same $N, $name and %var% refs and the same bigIntMode, captureBases and outputBase as "
    "mathExpr, and compares the numeric result with conditionOperator against conditionValue, which is "
    "READ IN outputBase (hex output \u2192 write the compare value in hex). The action's own capture is "
    "not implicit \u2014 reference it as $N in the expression. Example (branch on 8-byte alignment): "
    "captureGroup=2, params={conditionMode:'math', text:'$2 % 8', conditionOperator:'==', "
    "conditionValue:'0', trueActions:[{id:'t1', captureGroup:2, actionType:'prefix', params:{text:'ALIGNED "
    "'}}]}. \n"
    "\n"
    // 25-27: here the line breaks of the table are written as backslash-n
    "MULTI-VALUE MAPPING \u2014 PREFER lookup OVER CHAINED compareSelect: to map a field to one of several "
    "labels (e.g. the hex nibble 0\u2192MRd32, 2\u2192MRd64, 4\u2192MWr32, 6\u2192MWr64), use a SINGLE lookup "
    "transformation instead of multiple compareSelects. lookup params: {table: "
    "'key1=label1\\nkey2=label2\\n...', fallback: 'passthrough'}. Example: {table: "
    "'0=MRd32\\n2=MRd64\\n4=MWr32\\n6=MWr64', fallback: 'passthrough'}. This is faster, simpler, and "
    "avoids chaining issues. \n"
    "compareSelect IS useful for a single binary condition (two outcomes). When chaining compareSelects "
    "for different conditions on the SAME field, set falseOutput to '' (empty) \u2014 an empty falseOutput "
    "is a PASS-THROUGH that keeps the current value unchanged. This means only the matching compareSelect "
    "overwrites the value; all others leave it alone. Example chain: [if==0\u2192'MRd32' else=''], "
    "[if==2\u2192'MRd64' else=''], [if==4\u2192'MWr32' else=''], [if==6\u2192'MWr64' else=''] \n"
    "DUPLICATE SLOT REFS: To transform a duplicate slot of a NAMED capture, always use the POSITIONAL "
    "base index \u2014 resolve $dw3\u2192group 6, so the duplicate slot is '6.1' NOT 'dw3.1'. Use "
    "list_transformations or the tool response from add_transformation to see the resolved position.";

// The 49 names of the action_type description. It leaves out conditional
// (documented above), mathEquation, crc and splitCapture, and calls bitSelect
// the type and bitField its alias; the tool accepts both names.
constexpr std::string_view kActionTypeDescription =
    "One of: foregroundColor backgroundColor replace toUpper toLower trim prefix postfix insert subStr "
    "padLeft padRight split resetToMatch dec2Hex hex2Dec dec2Bin bin2Dec hex2Bin bin2Hex oct2Dec dec2Oct "
    "hexToFloat floatToHex leftShift rightShift bitwiseAnd bitwiseOr bitwiseXor bitwiseNot bitSelect "
    "signExtend popcount swapEndian abs numberFormat mathExpr timeDelta runningSum runningMin runningMax "
    "cyclesToTime parity assignLocalVar assignGlobalVar macro duplicate compareSelect lookup (bitField is "
    "also accepted as an alias for bitSelect)";

constexpr std::string_view kCaptureRefDescription =
    "Which capture group to transform. MUST be a capture group name from the search pattern or a "
    "positional index \u2014 NOT a display name from the replacement string. Examples: '$addr' (named "
    "group (?P<addr>...) in pattern), '$1' (first group), '4.1' (duplicate slot of group 4). WRONG: "
    "'$addr_hex', '$len_bytes' \u2014 these are replacement display names, not capture groups. If you use "
    "a wrong name the transform silently no-ops. Use list_transformations or check get_tree to verify the "
    "capture groups that actually exist.";

// Builds the schema of the nested params object as one flat set of keys shared by the action
// types, instead of a separate schema for each type. A key such as text, amount, start or length
// therefore serves several actions, and its description has to say what it means for each of them:
// start is a character offset for subStr but the lowest bit for bitField. The schema does not tie
// a key to the chosen action_type. When build_action_params learns a new key, it needs an entry
// here too, or agents will not see it in the schema. The condition keys of conditional are absent,
// in line with the tool refusing that action.
Json action_params() {
  // The first argument pairs each key with its value schema, and the second describes the object
  // as a whole. Here string, integer and boolean are helpers brought in by the using directive,
  // not C++ types, and the helper picked sets the JSON type agents are told to send: freqMHz is
  // text although it holds a number, while fieldIndex is an integer so that -1 can mean the last
  // field. As a worked case for start and length, bits 24 to 28 of a register are start 24 and
  // length 28 - 24 + 1 = 5. The doubled backslash in the table example yields a visible backslash
  // and n, keeping that description on one line.
  return object(
      {
          // texts
          {"color", string("CSS hex color e.g. '#ff4444' (foreground/backgroundColor)")},
          {"find", string("Search string or regex (replace); supports $1,$2,$name backrefs in replace field")},
          {"replace", string("Replacement string (replace); supports $1,$2,$name capture backrefs")},
          {"text", string("Text for prefix/postfix/trim/insert/split-delimiter/mathEquation/macro-name")},
          {"mask", string("Mask for bitwiseAnd/bitwiseOr: string with &h hex prefix (e.g. '&hFF') or decimal "
                          "integer")},
          {"delimiter", string("For split: field separator string (empty = any whitespace)")},
          {"expression", string("Math expression for mathExpr (float_expr engine). Cross-capture refs: $1 $2 "
                                "$1.1 $a.1 $b.name")},
          {"stateKey", string("For timeDelta/runningSum/Min/Max: unique key per stream. MUST differ for each "
                              "aggregation transform. IMPORTANT: each aggregation must also target its own "
                              "ISOLATED capture slot (use duplicate to create $N.1, $N.2 etc.) \u2014 putting "
                              "two aggregations on the same capture chains them so the second sees the "
                              "first's output, not the original value.")},
          {"freqMHz", string("For cyclesToTime: clock frequency in MHz (e.g. 1000 for 1 GHz, 400 for 400 MHz)")},
          {"unit", string("For cyclesToTime: output unit \u2014 'ps', 'ns', 'us', 'ms', or 's'")},
          {"parityType", string("For parity: 'even' or 'odd'")},
          {"inputFormat", string("For parity: input encoding \u2014 'hex', 'ascii', 'binary', or 'decimal'")},
          {"varName", string("For assignLocalVar/assignGlobalVar: variable name (%l:name% / %g:name%). For "
                             "macro: macro name.")},
          {"macroName", string("For macro: the saved action macro name to execute")},
          {"format", string("Format string for numberFormat or lookup fallback mode")},
          {"table", string("Lookup table: multi-line 'key=value' string. Example: "
                           "'0=MRd32\\n2=MRd64\\n4=MWr32\\n6=MWr64'")},
          {"fallback", string("For lookup: 'passthrough' (default), 'empty', or 'literal' when key is not found")},
          {"literalFallback", string("For lookup: literal text to use when fallback='literal'")},
          {"inputBase", string("Parse input as: 'hex', 'decimal', or 'binary'. DEFAULTS TO DECIMAL \u2014 for "
                               "hex protocol data ALWAYS specify 'hex'")},
          {"outputBase", string("Render result as: 'hex', 'decimal', 'binary', 'float', or 'scientific'. "
                                "DEFAULTS TO DECIMAL")},
          {"captureBases", string("For mathExpr BigInt mode: per-capture base declarations 'ref=base;ref=base'. "
                                  "E.g. '1=hex;addr=hex;a.1=binary'. Refs not listed use inputBase fallback.")},
          {"operator", string("compareSelect comparison: ==, !=, <, <=, >, >=")},
          {"value", string("compareSelect RHS literal value to compare against")},
          {"trueOutput", string("compareSelect: value to set when condition is TRUE")},
          {"falseOutput", string("compareSelect: value when condition is FALSE. Empty string = PASS-THROUGH "
                                 "(keep current value, enables chaining)")},
          {"lhsCaptureRef", string("compareSelect CROSS-CAPTURE: read THIS capture as LHS instead of the "
                                   "action's own capture. E.g. lhsCaptureRef='$dr' reads capture dr to gate "
                                   "what gets written to the action's capture")},
          // integers
          {"amount", integer("Shift bits (leftShift/rightShift), pad width (padLeft/padRight), or copies "
                             "(duplicate, default 1)")},
          {"start", integer("Start offset in chars (subStr) or lo bit index (bitField)")},
          {"length", integer("Length in chars (subStr) or bit count (bitField)")},
          {"bitWidth", integer("Bit width for base-conversion/shift/sign-extend (e.g. 32, 64)")},
          {"wordWidth", integer("swapEndian word width in bytes: 2 (16-bit), 4 (32-bit, default), 8 (64-bit)")},
          {"everyNth", integer("For insert: insert text every N characters counting from 'direction' end")},
          {"fieldIndex", integer("For split: 0-based field index; negative counts from end (-1 = last)")},
          {"decimalPlaces", integer("For numberFormat/mathExpr: INTEGER number of decimal places to show. 3 = "
                                    "three decimal places. -1 (default) = auto. DO NOT pass a format string "
                                    "like '0.000' \u2014 use decimalPlaces=3 instead.")},
          {"copies", integer("For duplicate: number of sub-slots to create (default 1 \u2192 creates $N.1)")},
          // booleans
          {"thousands", boolean("For numberFormat: true = add thousands separators (1,000,000)")},
          {"absMode", boolean("For timeDelta: true = output absolute (always \u2265 0) difference")},
          {"bigIntMode", boolean("For mathExpr: true = use BigInt evaluator (unlimited hex/binary precision). "
                                 "Changes available operators and functions \u2014 see action description.")},
      },
      "Action-specific params \u2014 see description for each type");
}

}  // namespace

// Adds one entry to the end of the caller's list and leaves what is already there alone, so the
// tool's place in the catalogue follows from when the caller runs this: to be entry 19 it has to
// come after the eighteen before it. A second call on the same list would add the tool again, as
// nothing here looks for an existing name. The schema is built anew on each call, while the long
// texts are constants that live for the whole program, so views of them stay valid after the
// function returns. What is added is the tool's description, not the code that carries out the
// action.
void append_add_transformation_tool(ToolList& out) {
  // The entry holds the tool's name, the guidance and the input schema, in that order. The second
  // list given to input names the fields a call must supply; session_id and params are left out of
  // it because a call can do without them, for example a duplicate or toUpper that needs no
  // settings. These names are plain strings, so one that is renamed among the properties must be
  // renamed in the list as well, and the compiler will not notice a mismatch. action_type is
  // declared as free text with the valid names in its description, so a misspelt type still fits
  // this schema and is left to parse_action_type, which answers with the list of valid types.
  out.push_back({"add_transformation", kAddTransformation,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"action_type", string(kActionTypeDescription)},
                         {"capture_ref", string(kCaptureRefDescription)},
                         {"params", action_params()},
                     },
                     {"node_id", "action_type", "capture_ref"})});
}

}  // namespace mcp::tools
