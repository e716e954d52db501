#pragma once

// JSON texts exchanged with the user (one member per card key, values picked out of user texts),
// handled over jansson. The functions keep no state and never throw on bad input: a lookup that
// finds nothing gives null or an empty text, a set that cannot be done leaves the tree unchanged.
//
// jansson keeps the system allocator; nothing here (or anywhere in the driver) calls
// json_set_alloc_funcs, because that setting is process-wide and belongs to the host application.
//
// Path: segments separated by "/" (a leading, trailing or doubled "/" gives an empty segment,
// which names the member whose name is empty). A segment is
//   "[" index "]"     the array element at that index (from 0),
//   "{" position "}"  the object member at that position in member order (from 0),
//   anything else     the object member with exactly that name.
// Index and position are decimal digits only, at most 2147483647; the closing bracket may be left
// out. A sign, a hexadecimal form, a missing number or anything after the closing bracket finds
// nothing.

#include <jansson.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

// Owns one json_t reference (for example the tree ParseJson returns).
struct JsonDecref {
    void operator()(json_t* node) const noexcept { json_decref(node); }
};
using JsonHolder = std::unique_ptr<json_t, JsonDecref>;

// Member name -> borrowed member value.
using JsonMembers = std::map<std::string, json_t*>;

// Parses a JSON text (an object or an array); returns a new reference the caller releases, or null.
// When error is given it receives jansson's error record with the source "<string>". A NUL byte
// inside the text is an error, not the end of the text.
json_t* ParseJson(std::string_view text, json_error_t* error = nullptr);

// Writes the tree as one line, members in insertion order, ", " and ": " as separators. The text is
// empty when the tree is null or not an object or array.
void DumpJson(const json_t* tree, std::string& text);

// Every function below returns a borrowed reference into the tree it was given.
json_t* FindJsonPath(std::string_view path, json_t* root);
json_t* FindJsonMember(std::string_view name, json_t* node);

// The node's string (all its bytes), or an empty text when the node is null or not a string.
std::string GetJsonString(const json_t* node);
std::string GetJsonPathString(std::string_view path, json_t* root);

// The set functions act on the node at the path; when the path finds nothing they act on the root's
// member named by the whole path text, and when that is missing too they create it there. A node of
// another kind is left unchanged and returned.
// Names and texts must be valid UTF-8 without NUL bytes (what ParseJson accepts back).
// SetJsonPathReal stores only finite values; a NaN or infinity changes and creates nothing.
json_t* SetJsonPathReal(json_t* root, std::string_view path, double value);
// Replaces the text of an existing string node; returns the node found or null.
json_t* ReplaceJsonPathString(json_t* root, std::string_view path, std::string_view text);
// ReplaceJsonPathString, and when nothing is found creates the member.
json_t* SetJsonPathString(json_t* root, std::string_view path, std::string_view text);

// Sets the object's member with exactly this name (never read as a path) to `value`, replacing a
// member of that name; returns the borrowed value, or null (and `value` released) when `object`
// is not an object or the name is not valid UTF-8 or holds a NUL byte.
json_t* SetJsonMember(json_t* object, std::string_view name, JsonHolder value);
// Sets the object's member of exactly this name (no path: "a/b" or "{0}" is a name like any other)
// to the text, replacing any value it had, or adds it. Name and text are made valid UTF-8 first:
// each malformed sequence, and each NUL byte, becomes U+FFFD, so nothing is dropped. Returns the
// string node, or null when `object` is not an object.
json_t* SetJsonMemberString(json_t* object, std::string_view name, std::string_view text);

// Every member of the object and, depth first, of the objects among their values, by bare member
// name (a later member with the same name replaces the earlier one). Empty for null or a non-object.
JsonMembers CollectJsonMembers(json_t* node);
void CollectJsonMembersInto(json_t* node, JsonMembers& members);
