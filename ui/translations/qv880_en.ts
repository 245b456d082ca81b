<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>qv880</name>
    <message>
        <source>出错了!</source>
        <translation>Input error!</translation>
    </message>
    <message>
        <source>读取出错!</source>
        <translation>Read error!</translation>
    </message>
    <message>
        <source>频率格式错误,请填入一个数字!</source>
        <translation>The frequency is not a number: digits with &quot;.&quot; as the decimal point (e.g. 434.5)!</translation>
    </message>
    <message>
        <source>频率设置超出范围1!</source>
        <translation>Frequency out of band 315M: 290-340 MHz, at most 5 characters (e.g. 315.5)!</translation>
    </message>
    <message>
        <source>频率设置超出范围2!</source>
        <translation>Frequency out of band 433M: 430-510 MHz, at most 5 characters (e.g. 434.5)!</translation>
    </message>
    <message>
        <source>频率设置超出范围3!</source>
        <translation>Frequency out of band 915M: 860-960 MHz, at most 5 characters (e.g. 915.5)!</translation>
    </message>
    <message>
        <source>本机ID设置超出范围!      </source>
        <translation>Local ID out of range: 0-65535!</translation>
    </message>
    <message>
        <source>目标ID设置超出范围!      </source>
        <translation>Target ID out of range: 0-65535!</translation>
    </message>
    <message>
        <source>校验错误!</source>
        <translation>Read error: the reply&apos;s checksum is wrong!</translation>
    </message>
    <message>
        <source>读取错误!</source>
        <translation>Read error: the reply does not begin with C9!</translation>
    </message>
    <message>
        <source>wait...</source>
        <translation>Wait...</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Copmlete</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>“请填入一个正整数。”</source>
        <translation>“Please enter a whole number, 0 or more.”</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Wtite</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>QV880-232设置软件 V1.1</source>
        <translation>QV880-232 Configuration V1.1</translation>
    </message>
    <message>
        <source>Uart</source>
        <translation>UART</translation>
    </message>
    <message>
        <source>COM select</source>
        <translation>COM select</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>COM state</source>
        <translation>COM state</translation>
    </message>
    <message>
        <source>standby</source>
        <translation>standby</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Freq(430-510M)</source>
        <translation>Freq (430-510 MHz)</translation>
    </message>
    <message>
        <source>Local ID(0-65535)</source>
        <translation>Local ID (0-65535)</translation>
    </message>
    <message>
        <source>RF Rate</source>
        <translation>RF Rate</translation>
    </message>
    <message>
        <source>Power(max20dbm)  </source>
        <translation>Power (max 20 dBm)</translation>
    </message>
    <message>
        <source>RF Setting</source>
        <translation>RF Settings</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Write Parameter</source>
        <translation>Write Parameter</translation>
    </message>
    <message>
        <source>Read Parameter</source>
        <translation>Read Parameter</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Freq Range</source>
        <translation>Band</translation>
    </message>
    <message>
        <source>Uart Format</source>
        <translation>UART Format</translation>
    </message>
    <message>
        <source>Uart Rate</source>
        <translation>UART Rate</translation>
    </message>
    <message>
        <source>Target adr(0-65535)</source>
        <translation>Target ID (0-65535)</translation>
    </message>
    <message>
        <source>Freq</source>
        <translation>Freq (MHz)</translation>
    </message>
    <message>
        <source>Local ID (0-65535)</source>
        <translation>Local ID (0-65535)</translation>
    </message>
    <message>
        <source>出品:Quorvane 射频模块
日期:2012年9月
作者:射频工具组</source>
        <translation>Made by: Quorvane RF modules
Date: September 2012
Author: RF tools group</translation>
    </message>
    <message>
        <source>QV890-232设置软件</source>
        <translation>QV880-232 Configuration</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于 ...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>未读取</source>
        <translation>not read</translation>
    </message>
    <message>
        <source>说明!</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>说明:1 串口状态显示绿色图型&lt;开&gt;,表示串口工作.

     2 每次设置成功后,RF参数会自动保存.

     3 每次正确写入后,软件会自动读取一次参数并显示.

     4 ID未读取时显示99999.

</source>
        <translation>Help: 1 A green ON sign for the port state means the port is open.

      2 After every successful write the RF parameters are saved.

      3 After every correct write the parameters are read back and shown.

      4 An ID not yet read shows as 99999.

</translation>
    </message>
    <message>
        <source>关于!</source>
        <translation>About</translation>
    </message>
    <message>
        <source>
版本:V1.2

时间:2012-09-28

型号:QV880-232 射频模块

更改:添加57.6K 115.2K参数设置</source>
        <translation>
Version: V1.2

Date: 2012-09-28

Model: QV880-232 RF module

Changes: UART rates 57.6 and 115.2 kbps added</translation>
    </message>
    <message>
        <source>RF参数未能保存!</source>
        <translation>The RF parameters could not be saved!</translation>
    </message>
    <message>
        <source>“%1”在窗口的右键菜单中</source>
        <translation>“%1” is in the window&apos;s context menu</translation>
    </message>
    <message>
        <source>OPEN COM</source>
        <translation>OPEN COM</translation>
    </message>
    <message>
        <source>CLOSE COM</source>
        <translation>CLOSE COM</translation>
    </message>
    <message>
        <source>cannot open serial port</source>
        <translation>Cannot open the serial port</translation>
    </message>
    <message>
        <source>Freq(290-340)</source>
        <translation>Freq (290-340 MHz)</translation>
    </message>
    <message>
        <source>Freq(430-510)</source>
        <translation>Freq (430-510 MHz)</translation>
    </message>
    <message>
        <source>Freq(860-960)</source>
        <translation>Freq (860-960 MHz)</translation>
    </message>
</context>
</TS>
