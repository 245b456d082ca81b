// The texts of the boxes the exchange shows the operator, each with a stable code by which reports
// meant for programs (the command line's JSON, a station's records) name it.
#pragma once

#include <string>

#include "protocol/translatable.h"

inline constexpr const char* kCaptionInputError = QV880_TRANSLATE_NOOP("qv880", "出错了!");
inline constexpr const char* kCaptionReadError = QV880_TRANSLATE_NOOP("qv880", "读取出错!");

// A frequency with something after the number ("434,5"): the frame would carry 434.0.
inline constexpr const char* kFrequencyNotANumber =
    QV880_TRANSLATE_NOOP("qv880", "频率格式错误,请填入一个数字!");
// One message per band, in band order.
inline constexpr const char* kFrequencyOutOfRange[] = {QV880_TRANSLATE_NOOP("qv880", "频率设置超出范围1!"),
                                                       QV880_TRANSLATE_NOOP("qv880", "频率设置超出范围2!"),
                                                       QV880_TRANSLATE_NOOP("qv880", "频率设置超出范围3!")};
inline constexpr const char* kLocalIdOutOfRange = QV880_TRANSLATE_NOOP("qv880", "本机ID设置超出范围!      ");
inline constexpr const char* kTargetOutOfRange = QV880_TRANSLATE_NOOP("qv880", "目标ID设置超出范围!      ");
inline constexpr const char* kChecksumError = QV880_TRANSLATE_NOOP("qv880", "校验错误!");
inline constexpr const char* kHeadError = QV880_TRANSLATE_NOOP("qv880", "读取错误!");

// "frequency_out_of_range" for "频率设置超出范围2!"; nullptr for a text the exchange never shows.
const char* ExchangeMessageCode(const std::string& text);
