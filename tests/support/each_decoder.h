// Tests that hold every decoder to the same expectations: each form of the group decoder that
// this build and processor have (decoder_form.h), through each call that restores a packed
// file (UnpackFile in 8192-byte blocks, UnpackStream in StreamBlockSize blocks).
//
//     class CodecThing : public EachDecoder {};
//     TEST_P(CodecThing, Restores) { ErrorCode rc; Bytes out = Restore(packed, &rc); ... }
//     INSTANTIATE_TEST_SUITE_P(, CodecThing, EachDecoderCase(), DecoderCaseName);
//
// or, where one packed file serves all of them, a loop: for (DecoderCase c : DecoderCases()).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_form.h"
#include "fileutil/fileutil.h"
#include "tests/support/test_files.h"

enum class UnpackCall { File, Stream };

struct DecoderCase {
    DecoderForm Form;
    UnpackCall Call;
};

inline std::vector<DecoderCase> DecoderCases() {
    std::vector<DecoderCase> cases;
    for (DecoderForm form : {DecoderForm::Vector, DecoderForm::ScalarAsm, DecoderForm::Portable}) {
        if (!HasDecoderForm(form)) continue;
        for (UnpackCall call : {UnpackCall::File, UnpackCall::Stream})
            cases.push_back({form, call});
    }
    return cases;
}

inline std::string DecoderCaseText(const DecoderCase& c) {
    return std::string(DecoderFormName(c.Form)) +
           (c.Call == UnpackCall::File ? "_file" : "_stream");
}

inline void PrintTo(const DecoderCase& c, std::ostream* os) { *os << DecoderCaseText(c); }

inline std::string DecoderCaseName(const ::testing::TestParamInfo<DecoderCase>& info) {
    return DecoderCaseText(info.param);
}

inline auto EachDecoderCase() { return ::testing::ValuesIn(DecoderCases()); }

// The form in use while the object lives; the best one again after.
class DecoderFormScope {
public:
    explicit DecoderFormScope(DecoderForm form) { EXPECT_TRUE(UseDecoderForm(form)); }
    ~DecoderFormScope() { UseDecoderForm(DecoderForm::Best); }
    DecoderFormScope(const DecoderFormScope&) = delete;
    DecoderFormScope& operator=(const DecoderFormScope&) = delete;
};

// Restores a whole packed file through call, with the form already in use: what the call
// wrote (nothing when it wrote no file), and its result in *rc.
inline Bytes UnpackThrough(UnpackCall call, const Bytes& packed, ErrorCode* rc) {
    TempDir dir;
    const std::string in = dir / "in.inf", out = dir / "out.bin";
    WriteFile(in, packed);
    if (call == UnpackCall::File) {
        *rc = UnpackFile(in.c_str(), out.c_str());
    } else {
        FileHandle source = FileOpen(in.c_str(), 0);
        FileHandle destination = FileCreate(out.c_str(), 0);
        EXPECT_NE(source, BadHandle);
        EXPECT_NE(destination, BadHandle);
        *rc = UnpackStream(source, destination);
        FileClose(destination);
        FileClose(source);
    }
    return Exists(out) ? ReadFile(out) : Bytes{};
}

// A test of each case, the case's form in use while it runs.
class EachDecoder : public ::testing::TestWithParam<DecoderCase> {
protected:
    void SetUp() override { ASSERT_TRUE(UseDecoderForm(GetParam().Form)); }
    void TearDown() override { UseDecoderForm(DecoderForm::Best); }

    Bytes Restore(const Bytes& packed, ErrorCode* rc) const {
        return UnpackThrough(GetParam().Call, packed, rc);
    }
};
