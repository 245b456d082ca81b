// The control's Settings text, "baud,parity,data bits,stop bits" (for example "9600,n,8,1"), read
// into the values Qt SerialPort takes.
#pragma once

#include <QSerialPort>
#include <string>

struct LineSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Blanks around each field are allowed, so "9600,n,8,1 " reads like "9600,n,8,1". Parity is one of
// n, e, o, m, s in either case; data bits 5 to 8; stop bits 1, 1.5 or 2. Throws CommError naming
// the text and the expected form when it is anything else.
LineSettings ParseLineSettings(const std::string& text);
