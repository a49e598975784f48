#pragma once

// Reading and writing records as JSON objects from one table of fields per record type.
// Reading is forgiving: a known key of the wrong type keeps the field's default, and
// every unknown key is kept in `extra` so that a save writes it back.

#include "model/json.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// Text keyed texts that keep their stored order (status labels, for instance).
using TextMap = std::vector<std::pair<std::string, std::string>>;

template <typename T> struct JsonCodec; // read(Json&&, T&) and write(const T&) -> Json

// A record type names its field table with `static const RecordFields<R> &fields();`.
template <typename R> struct FieldDef {
    std::string_view name;
    void (*read)(R &, Json &&);
    // Returns false when the field is to be left out of the object (absent).
    bool (*write)(const R &, Json &);
};

template <typename R> class RecordFields {
public:
    RecordFields(std::initializer_list<FieldDef<R>> defs) : m_defs(defs)
    {
        for (const auto &d : m_defs)
            m_index.emplace(d.name, &d);
    }

    void read(R &record, Json &&object) const
    {
        if (!object.is_object())
            return;
        for (auto &[key, value] : object.items()) {
            const auto it = m_index.find(std::string_view(key));
            if (it != m_index.end())
                it->second->read(record, std::move(value));
            else
                record.extra[key] = std::move(value);
        }
    }

    Json write(const R &record) const
    {
        Json object = Json::object();
        for (const auto &d : m_defs) {
            Json value;
            if (d.write(record, value))
                object[std::string(d.name)] = std::move(value);
        }
        if (record.extra.is_object())
            for (const auto &[key, value] : record.extra.items())
                if (!object.contains(key))
                    object[key] = value;
        return object;
    }

private:
    std::vector<FieldDef<R>> m_defs;
    std::unordered_map<std::string_view, const FieldDef<R> *> m_index;
};

template <typename R> R recordFromJson(Json &&object)
{
    R record;
    R::fields().read(record, std::move(object));
    return record;
}

template <typename R> Json recordToJson(const R &record)
{
    return R::fields().write(record);
}

// --- codecs of field types ---

template <> struct JsonCodec<std::string> {
    static void read(Json &&j, std::string &out)
    {
        if (j.is_string())
            out = std::move(j.get_ref<std::string &>());
    }
    static Json write(const std::string &v) { return v; }
};

template <> struct JsonCodec<double> {
    static void read(Json &&j, double &out)
    {
        if (j.is_number())
            out = j.get<double>();
    }
    static Json write(double v)
    {
        // Whole numbers are kept as integers so they read back exactly as written.
        if (std::abs(v) < 9007199254740992.0 && v == static_cast<double>(static_cast<long long>(v)))
            return static_cast<long long>(v);
        return v;
    }
};

template <> struct JsonCodec<long long> {
    static void read(Json &&j, long long &out)
    {
        if (j.is_number_integer())
            out = j.get<long long>();
        else if (j.is_number_float()) {
            const double d = j.get<double>();
            if (std::abs(d) < 9007199254740992.0 && d == static_cast<double>(static_cast<long long>(d)))
                out = static_cast<long long>(d);
        }
    }
    static Json write(long long v) { return v; }
};

template <> struct JsonCodec<bool> {
    static void read(Json &&j, bool &out)
    {
        if (j.is_boolean())
            out = j.get<bool>();
    }
    static Json write(bool v) { return v; }
};

template <> struct JsonCodec<Json> {
    static void read(Json &&j, Json &out) { out = std::move(j); }
    static Json write(const Json &v) { return v; }
};

template <> struct JsonCodec<TextMap> {
    static void read(Json &&j, TextMap &out)
    {
        if (!j.is_object())
            return;
        out.clear();
        for (auto &[key, value] : j.items())
            if (value.is_string())
                out.emplace_back(key, std::move(value.get_ref<std::string &>()));
    }
    static Json write(const TextMap &v)
    {
        Json object = Json::object();
        for (const auto &[key, value] : v)
            object[key] = value;
        return object;
    }
};

// A nested record.
template <typename T>
    requires requires { T::fields(); }
struct JsonCodec<T> {
    static void read(Json &&j, T &out)
    {
        if (j.is_object())
            out = recordFromJson<T>(std::move(j));
    }
    static Json write(const T &v) { return recordToJson(v); }
};

// A value or null.
template <typename T> struct JsonCodec<std::optional<T>> {
    static void read(Json &&j, std::optional<T> &out)
    {
        if (j.is_null()) {
            out.reset();
            return;
        }
        T value{};
        bool fits = true;
        if constexpr (std::is_same_v<T, std::string>)
            fits = j.is_string();
        else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, long long>)
            fits = j.is_number();
        else if constexpr (std::is_same_v<T, bool>)
            fits = j.is_boolean();
        else if constexpr (requires { T::fields(); })
            fits = j.is_object();
        if (!fits)
            return;
        JsonCodec<T>::read(std::move(j), value);
        out = std::move(value);
    }
    static Json write(const std::optional<T> &v) { return v ? JsonCodec<T>::write(*v) : Json(nullptr); }
};

template <typename T> struct JsonCodec<std::vector<T>> {
    static void read(Json &&j, std::vector<T> &out)
    {
        if (!j.is_array())
            return;
        out.clear();
        out.reserve(j.size());
        for (auto &element : j) {
            if constexpr (std::is_same_v<T, std::string>) {
                if (element.is_string())
                    out.push_back(std::move(element.get_ref<std::string &>()));
            } else if constexpr (std::is_same_v<T, Json>) {
                out.push_back(std::move(element));
            } else {
                // Elements that are not objects carry nothing a record could hold.
                if (element.is_object())
                    out.push_back(recordFromJson<T>(std::move(element)));
            }
        }
    }
    static Json write(const std::vector<T> &v)
    {
        Json array = Json::array();
        for (const auto &element : v) {
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Json>)
                array.push_back(element);
            else
                array.push_back(recordToJson(element));
        }
        return array;
    }
};

// --- field makers ---

template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type {};

template <typename M> struct MemberTraits;
template <typename C, typename T> struct MemberTraits<T C::*> {
    using Class = C;
    using Type = T;
};

// A field that is always written.
template <auto Member> FieldDef<typename MemberTraits<decltype(Member)>::Class> field(std::string_view name)
{
    using R = typename MemberTraits<decltype(Member)>::Class;
    using T = typename MemberTraits<decltype(Member)>::Type;
    return {name,
            [](R &r, Json &&j) { JsonCodec<T>::read(std::move(j), r.*Member); },
            [](const R &r, Json &out) {
                out = JsonCodec<T>::write(r.*Member);
                return true;
            }};
}

// A field that may be absent from the stored object (std::optional member: nullopt is
// absent; the inner type decides whether null is a value of its own).
template <auto Member>
FieldDef<typename MemberTraits<decltype(Member)>::Class> absentable(std::string_view name)
{
    using R = typename MemberTraits<decltype(Member)>::Class;
    using Opt = typename MemberTraits<decltype(Member)>::Type;
    using T = typename Opt::value_type;
    return {name,
            [](R &r, Json &&j) {
                T value{};
                if constexpr (IsVector<T>::value) {
                    if (!j.is_array())
                        return; // stays absent
                } else if constexpr (requires { T::fields(); }) {
                    if (!j.is_object())
                        return; // a record made of defaults would be one nobody stored
                }
                JsonCodec<T>::read(std::move(j), value);
                r.*Member = std::move(value);
            },
            [](const R &r, Json &out) {
                if (!(r.*Member))
                    return false;
                out = JsonCodec<T>::write(*(r.*Member));
                return true;
            }};
}

} // namespace corvane
