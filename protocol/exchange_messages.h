// The texts of the boxes the exchange shows the operator, each with a stable code by which reports
// meant for programs (the command line's JSON, a station's records) name it.
#pragma once

#include <string>

inline constexpr const char* kCaptionInputError = "出错了!";
inline constexpr const char* kCaptionReadError = "读取出错!";

// A frequency with something after the number ("434,5"): the frame would carry 434.0.
inline constexpr const char* kFrequencyNotANumber = "频率格式错误,请填入一个数字!";
// One message per band, in band order.
inline constexpr const char* kFrequencyOutOfRange[] = {"频率设置超出范围1!", "频率设置超出范围2!",
                                                       "频率设置超出范围3!"};
inline constexpr const char* kLocalIdOutOfRange = "本机ID设置超出范围!      ";
inline constexpr const char* kTargetOutOfRange = "目标ID设置超出范围!      ";
inline constexpr const char* kChecksumError = "校验错误!";
inline constexpr const char* kHeadError = "读取错误!";

// "frequency_out_of_range" for "频率设置超出范围2!"; nullptr for a text the exchange never shows.
const char* ExchangeMessageCode(const std::string& text);
