#include "support/json/json_setup_script.h"

namespace qinglan {
namespace {

// Every function tells types by the object's class tag rather than typeof,
// so that an array is told from an object and a null from both.
constexpr char kHelpers[] = R"js(
function get__count(c) {
    if (Object.prototype.toString.call(c) === '[object Array]') return c.length;
    return 0;
}

function get__name_All(a) {
    if (Object.prototype.toString.call(a) !== '[object Object]') return '';
    var names = [];
    for (var key in a) {
        if (typeof a[key] !== 'function') names.push(key);
    }
    return names.join('\r\n');
}

function get__extend(target, source) {
    if (Object.prototype.toString.call(target) === '[object Array]') {
        for (var i = 0; i < source.length; i++) target.push(source[i]);
        return target;
    }
    for (var key in source) {
        switch (typeof target[key]) {
        case 'string':
        case 'boolean':
        case 'undefined':
            target[key] = source[key];
            break;
        case 'number':
            target = target.concat(source);
            break;
        case 'object':
            target[key] = get__extend(target[key], source[key]);
            break;
        }
    }
    return target;
}
)js"
                            // The engine's own JSON object does the reading and writing. Every object
                            // also carries toJSONString and parseJSON, which users of these documents
                            // have always been able to call; they are functions, so the helpers above
                            // pass over them.
                            R"js(
if (typeof Object.prototype.toJSONString !== 'function') {
    Object.prototype.toJSONString = function (filter) {
        return JSON.stringify(this, filter);
    };
}
if (typeof Object.prototype.parseJSON !== 'function') {
    Object.prototype.parseJSON = function (filter) {
        return JSON.parse(String(this), filter);
    };
}
)js";

// Collects the plain values (texts, numbers, truth values) below an object
// or array into the global str_all, depth-first when asked. A value that is
// itself plain has no members to collect.
constexpr char kNodeValue[] = R"js(
function get__nodeValue(str_json, recursion) {
    if (typeof str_json !== 'object' || str_json === null) return str_all;
    var tagOf = Object.prototype.toString;
    for (var key in str_json) {
        var value = str_json[key];
        var type = typeof value;
        if (type === 'string' || type === 'number' || type === 'boolean') {
            str_all.push(value);
        } else if (type === 'object' && value !== null) {
            var tag = tagOf.call(value);
            if (tag === '[object Object]' || tag === '[object Array]') {
                if (recursion) get__nodeValue(value, recursion);
            } else if (tag === '[object String]' || tag === '[object Number]' || tag === '[object Boolean]') {
                str_all.push(value);
            }
        }
    }
    return str_all;
}
)js";

}  // namespace

const Text& JsonSetupScript() {
    static const Text kScript = kHelpers;
    return kScript;
}

const Text& JsonSetupScriptEx() {
    static const Text kScript = Text(kNodeValue) + kHelpers;
    return kScript;
}

}  // namespace qinglan
