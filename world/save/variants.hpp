#pragma once
// Enumerations declared outside the save engine (std::variant types of sim/ and world/, which
// cannot name it) described by one table each, written beside their saved form in world/save/:
//
//   constexpr auto describe_enum(Of<sim::Guarded>) {
//       using namespace sim::guarded;
//       return enumeration("Guarded", newtype<Place>("Place", &Place::point),
//                          newtype<Building>("Building", &Building::id), newtype<Unit>("Unit", &Unit::id));
//   }
//
// The table lists the variants in their saved order, which is the order of the names in every
// message; each entry names the alternative it stands for, so the order in memory may differ.
// Every alternative is listed exactly once (checked when the codec is made). The table drives the
// writer, the reader and the dump, with the forms of record.hpp's enumerations: a unit variant is
// its name; a newtype variant a one-entry map from its name to the value; a tuple variant a
// one-entry map to an array of its values; a struct variant a one-entry map to a map of its
// fields. A newtype variant whose one saved value is made of several members saves the whole
// alternative through `newtype_whole<Saved>` and a `SavedAs<Saved, Alternative>` conversion.
//
// An enumeration whose variant is a member of a record (a formula node) says so with
// `enumeration_in(&Holder::member, ...)`.
#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "world/save/record.hpp"

namespace halvore::world::save {

// The one value of a newtype variant standing for the whole alternative, through a codec.
template <class Owner, class C>
struct WholeField {
    std::string_view name;
    using type = Owner;
    using codec = C;
};

template <class Owner, class M, class C>
constexpr M& member_ref(const Field<Owner, M, C>& f, Owner& owner) {
    return owner.*(f.member);
}
template <class Owner, class M, class C>
constexpr const M& member_ref(const Field<Owner, M, C>& f, const Owner& owner) {
    return owner.*(f.member);
}
template <class Owner, class C>
constexpr Owner& member_ref(const WholeField<Owner, C>&, Owner& owner) {
    return owner;
}
template <class Owner, class C>
constexpr const Owner& member_ref(const WholeField<Owner, C>&, const Owner& owner) {
    return owner;
}

template <class A, Shape S, class... F>
struct Alternative {
    using type = A;
    static constexpr Shape shape = S;
    std::string_view name;
    std::tuple<F...> fields;
};

template <class A>
constexpr auto unit(std::string_view name) {
    return Alternative<A, Shape::Unit>{name, {}};
}
template <class A, class M>
constexpr auto newtype(std::string_view name, M A::*member) {
    return Alternative<A, Shape::Newtype, Field<A, M, Codec<M>>>{name, {field(name, member)}};
}
template <class C, class A, class M>
constexpr auto newtype_with(std::string_view name, M A::*member) {
    return Alternative<A, Shape::Newtype, Field<A, M, C>>{name, {Field<A, M, C>{name, member}}};
}
template <class Saved, class A>
constexpr auto newtype_whole(std::string_view name) {
    return Alternative<A, Shape::Newtype, WholeField<A, As<Saved>>>{name, {WholeField<A, As<Saved>>{name}}};
}
template <class A, class... F>
constexpr auto tuple_variant(std::string_view name, F... fields) {
    return Alternative<A, Shape::Tuple, F...>{name, {fields...}};
}
template <class A, class... F>
constexpr auto struct_variant(std::string_view name, F... fields) {
    return Alternative<A, Shape::Struct, F...>{name, {fields...}};
}

struct NoHolder {};

template <class Holder, class... Alt>
struct EnumDescription {
    std::string_view enum_name;
    Holder holder;
    std::tuple<Alt...> variants;
};
template <class... Alt>
constexpr auto enumeration(std::string_view name, Alt... variants) {
    return EnumDescription<NoHolder, Alt...>{name, {}, {variants...}};
}
template <class H, class V, class... Alt>
constexpr auto enumeration_in(V H::*member, std::string_view name, Alt... variants) {
    return EnumDescription<V H::*, Alt...>{name, member, {variants...}};
}

template <class E>
concept DescribedEnumeration = requires { describe_enum(Of<E>{}); };

// What the codec needs of one enumeration's table.
template <class E>
struct EnumTable {
    static constexpr auto desc = describe_enum(Of<E>{});
    using Variants = std::remove_const_t<decltype(desc.variants)>;
    static constexpr std::size_t count = std::tuple_size_v<Variants>;
    template <std::size_t I>
    using entry_t = std::remove_cvref_t<std::tuple_element_t<I, Variants>>;
    template <std::size_t I>
    using alternative_t = typename entry_t<I>::type;

    static constexpr bool holds_variant = !std::is_same_v<std::remove_const_t<decltype(desc.holder)>, NoHolder>;
    static auto& variant(E& e) {
        if constexpr (holds_variant) return e.*(desc.holder);
        else return e;
    }
    static const auto& variant(const E& e) {
        if constexpr (holds_variant) return e.*(desc.holder);
        else return e;
    }
    using V = std::remove_cvref_t<decltype(variant(std::declval<E&>()))>;

    static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, count>{std::get<I>(desc.variants).name...};
    }(std::make_index_sequence<count>{});

    // The table's place of an alternative type.
    template <class A>
    static constexpr std::size_t index_of() {
        std::size_t found = count;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((std::is_same_v<alternative_t<I>, A> ? (found = I, 0) : 0), ...);
        }(std::make_index_sequence<count>{});
        return found;
    }
    template <class A>
    static constexpr std::size_t times_listed() {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (std::size_t{0} + ... + (std::is_same_v<alternative_t<I>, A> ? std::size_t{1} : std::size_t{0}));
        }(std::make_index_sequence<count>{});
    }
    static constexpr bool each_once = []<std::size_t... J>(std::index_sequence<J...>) {
        return ((times_listed<std::variant_alternative_t<J, V>>() == 1) && ...);
    }(std::make_index_sequence<std::variant_size_v<V>>{});
    static_assert(count == std::variant_size_v<V>, "an enumeration's table lists every variant once");
    static_assert(each_once, "an enumeration's table lists every variant once");
};

// The fields of one variant, as the record frame reads them, and its texts in messages.
template <class E, std::size_t I>
struct VariantFields {
    using T = EnumTable<E>;
    using A = typename T::template alternative_t<I>;
    static constexpr auto entry = std::get<I>(T::desc.variants);
    static constexpr Shape shape = T::template entry_t<I>::shape;
    static constexpr auto list = entry.fields;
    static constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(list)>>;
    template <std::size_t J>
    using field_t = std::remove_cvref_t<decltype(std::get<J>(list))>;

    static constexpr auto names = []<std::size_t... J>(std::index_sequence<J...>) {
        return std::array<std::string_view, count>{std::get<J>(list).name...};
    }(std::make_index_sequence<count>{});
    static constexpr auto optional = []<std::size_t... J>(std::index_sequence<J...>) {
        return std::array<bool, count>{is_optional<typename field_t<J>::type>...};
    }(std::make_index_sequence<count>{});

    static constexpr auto keys = []<std::size_t... J>(std::index_sequence<J...>) {
        return std::array<EncodedName, count>{encode_name(std::get<J>(list).name)...};
    }(std::make_index_sequence<count>{});

    template <std::size_t J>
    static DecodeStatus read_one(Decoder& d, void* object) {
        return field_t<J>::codec::read(d, member_ref(std::get<J>(list), *static_cast<A*>(object)));
    }
    static constexpr auto readers = []<std::size_t... J>(std::index_sequence<J...>) {
        return std::array<DecodeStatus (*)(Decoder&, void*), count>{&read_one<J>...};
    }(std::make_index_sequence<count>{});
    static DecodeStatus read_field(Decoder& d, void* object, std::size_t index) { return readers[index](d, object); }

    static EncodeStatus write_fields(Encoder& e, const A& a, bool with_keys) {
        EncodeStatus status;
        [&]<std::size_t... J>(std::index_sequence<J...>) {
            ([&] {
                if (with_keys) e.write_name(keys[J]);
                auto written = field_t<J>::codec::write(e, member_ref(std::get<J>(list), a));
                if (written) [[likely]] return true;
                status = std::move(written);
                return false;
            }() &&
             ...);
        }(std::make_index_sequence<count>{});
        return status;
    }
    static void dump_fields(Dumper& out, const A& a) {
        [&]<std::size_t... J>(std::index_sequence<J...>) {
            (out.nested(std::get<J>(list).name, [&] { field_t<J>::codec::dump(out, member_ref(std::get<J>(list), a)); }),
             ...);
        }(std::make_index_sequence<count>{});
    }

    // "struct variant Event::Struck", "tuple variant Walk::To"
    static std::string expecting() {
        const char* kind = shape == Shape::Tuple    ? "tuple variant "
                           : shape == Shape::Struct ? "struct variant "
                           : shape == Shape::Newtype ? "newtype variant "
                                                     : "unit variant ";
        return kind + std::string(T::desc.enum_name) + "::" + std::string(entry.name);
    }
    // "struct variant Event::Killed with 1 element"
    static std::string length_text() {
        return expecting() + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
    }
};

template <class E>
    requires DescribedEnumeration<E>
struct Codec<E> {
    using T = EnumTable<E>;
    static constexpr std::size_t M = T::count;

    static std::string description() { return "enum " + std::string(T::desc.enum_name); }

    template <std::size_t I, class A>
    static EncodeStatus write_alternative(Encoder& e, const A& a) {
        using F = VariantFields<E, I>;
        static constexpr EncodedName key = encode_name(F::entry.name);
        if constexpr (F::shape == Shape::Unit) {
            e.write_name(key);
            return {};
        } else {
            e.write_map_header(1);
            e.write_name(key);
            if constexpr (F::shape == Shape::Newtype) {
                return F::template field_t<0>::codec::write(e, member_ref(std::get<0>(F::list), a));
            } else {
                if (auto s = e.enter(); !s) return s;
                if constexpr (F::shape == Shape::Tuple) e.write_array_header(F::count);
                else e.write_map_header(F::count);
                if (auto s = F::write_fields(e, a, F::shape == Shape::Struct); !s) return s;
                e.leave();
                return {};
            }
        }
    }
    static EncodeStatus write(Encoder& e, const E& v) {
        if (auto s = e.enter(); !s) return s;
        auto status = std::visit(
            [&](const auto& a) {
                using A = std::remove_cvref_t<decltype(a)>;
                return write_alternative<T::template index_of<A>()>(e, a);
            },
            T::variant(v));
        if (!status) return status;
        e.leave();
        return {};
    }

    template <std::size_t I>
    static DecodeStatus read_alternative(Decoder& d, E& out, bool map_form) {
        using F = VariantFields<E, I>;
        using A = typename F::A;
        A& a = T::variant(out).template emplace<A>();
        if constexpr (F::shape == Shape::Unit) {
            if (map_form) return decode_fail(invalid_type("newtype variant", "unit variant"));
            return {};
        } else {
            if (!map_form) return decode_fail(invalid_type("unit variant", F::expecting()));
            if constexpr (F::shape == Shape::Newtype) {
                return F::template field_t<0>::codec::read(d, member_ref(std::get<0>(F::list), a));
            } else {
                // The content as it comes: tags are not passed over here.
                Header h;
                if (!d.next(h)) return decode_fail(d.take_fault());
                if (h.kind == Header::Kind::Array)
                    return read_array_fields(d, h, F::count, &F::length_text, &a, &F::read_field);
                if (F::shape == Shape::Struct && h.kind == Header::Kind::Map) {
                    static const FieldTable table{F::names, F::optional, false, F::keys};
                    return read_map_fields(d, h, table, &a, &F::read_field);
                }
                return decode_fail(refuse_variant_content(d, h, F::expecting()));
            }
        }
    }
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<DecodeStatus (*)(Decoder&, E&, bool), M>{&read_alternative<I>...};
    }(std::make_index_sequence<M>{});

    static DecodeStatus read(Decoder& d, E& out) {
        Header h;
        if (!d.next_past_tags(h)) return decode_fail(d.take_fault());
        bool map_form;
        if (h.kind == Header::Kind::Text) {
            d.push(h);
            map_form = false;
        } else if (h.kind == Header::Kind::Map && !h.indefinite && h.arg == 1) {
            map_form = true;
        } else {
            return decode_fail(invalid_type(h, "enum"));
        }
        if (auto s = d.enter(); !s) return s;
        NestingGuard level{d};
        auto name = d.read_name();
        if (!name) return decode_fail(std::move(name).error());
        const std::size_t index = match_name(name->bytes, T::names, 0);
        if (index == M) return decode_fail(unknown_variant(*name, T::names));
        return readers[index](d, out, map_form);
    }

    static void dump(Dumper& out, const E& v) {
        std::visit(
            [&](const auto& a) {
                using A = std::remove_cvref_t<decltype(a)>;
                using F = VariantFields<E, T::template index_of<A>()>;
                if constexpr (F::shape == Shape::Unit) out.leaf(std::string(F::entry.name));
                else if constexpr (F::shape == Shape::Newtype)
                    out.nested(F::entry.name,
                               [&] { F::template field_t<0>::codec::dump(out, member_ref(std::get<0>(F::list), a)); });
                else out.nested(F::entry.name, [&] { F::dump_fields(out, a); });
            },
            T::variant(v));
    }
};

}  // namespace halvore::world::save
