<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CountersBar</name>
    <message>
        <source>passed</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>IDs used</source>
        <translation>已用 ID</translation>
    </message>
    <message>
        <source>IDs left</source>
        <translation>剩余 ID</translation>
    </message>
    <message>
        <source>modules per hour</source>
        <translation>每小时模块数</translation>
    </message>
    <message>
        <source>yield</source>
        <translation>良率</translation>
    </message>
    <message>
        <source>not yet in the shared database</source>
        <translation>尚未进入共享数据库</translation>
    </message>
</context>
<context>
    <name>DemoShift</name>
    <message>
        <source>The demo needs the module simulator %1, beside this program or on PATH; it is not there.</source>
        <translation>演示需要模块模拟器 %1(与本程序同目录或在 PATH 中),但未找到。</translation>
    </message>
    <message>
        <source>Could not make the demo&apos;s folder: %1</source>
        <translation>无法创建演示文件夹:%1</translation>
    </message>
    <message>
        <source>A demo module did not start: %1</source>
        <translation>一个演示模块未能启动:%1</translation>
    </message>
</context>
<context>
    <name>PortTile</name>
    <message>
        <source>gone</source>
        <translation>已拔出</translation>
    </message>
    <message>
        <source>ID %1</source>
        <translation>ID %1</translation>
    </message>
    <message>
        <source>Waiting for a module</source>
        <translation>等待模块</translation>
    </message>
    <message>
        <source>Waiting for an ID to come back</source>
        <translation>等待归还的 ID</translation>
    </message>
    <message>
        <source>Waiting for the port</source>
        <translation>等待端口</translation>
    </message>
</context>
<context>
    <name>SetupCheck</name>
    <message>
        <source>A whole number, %1</source>
        <translation>整数,%1</translation>
    </message>
    <message>
        <source>A number in MHz, such as 433.5</source>
        <translation>以 MHz 为单位的数字,例如 433.5</translation>
    </message>
    <message>
        <source>Outside the %1 band: %2 MHz</source>
        <translation>超出 %1 频段:%2 MHz</translation>
    </message>
    <message>
        <source>Steps of 0.1 MHz, such as 433.5</source>
        <translation>步长 0.1 MHz,例如 433.5</translation>
    </message>
    <message>
        <source>FIRST-LAST, such as 1000-1999, within %1</source>
        <translation>起始-结束,例如 1000-1999,范围 %1</translation>
    </message>
    <message>
        <source>A SQLite file, or postgresql://USER@HOST:PORT/DATABASE</source>
        <translation>SQLite 文件,或 postgresql://用户@主机:端口/数据库</translation>
    </message>
    <message>
        <source>At least one device pattern, such as /dev/ttyUSB*</source>
        <translation>至少一个设备模式,例如 /dev/ttyUSB*</translation>
    </message>
    <message>
        <source>%1: an absolute path, wildcards in the file name only, such as /dev/ttyUSB*</source>
        <translation>%1:须为绝对路径,通配符只能用在文件名中,例如 /dev/ttyUSB*</translation>
    </message>
</context>
<context>
    <name>SetupPanel</name>
    <message>
        <source>the module&apos;s own</source>
        <translation>保留模块原值</translation>
    </message>
    <message>
        <source>Profile written to every module</source>
        <translation>写入每个模块的参数</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>工位</translation>
    </message>
    <message>
        <source>the module&apos;s own, or MHz such as 433.5</source>
        <translation>保留模块原值,或 MHz,例如 433.5</translation>
    </message>
    <message>
        <source>the module&apos;s own, or 0–65535</source>
        <translation>保留模块原值,或 0–65535</translation>
    </message>
    <message>
        <source>the next of the ID range</source>
        <translation>ID 区间中的下一个</translation>
    </message>
    <message>
        <source>Settings file:</source>
        <translation>设置文件:</translation>
    </message>
    <message>
        <source>Load…</source>
        <translation>载入…</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>保存…</translation>
    </message>
    <message>
        <source>ID range:</source>
        <translation>ID 区间:</translation>
    </message>
    <message>
        <source>FIRST-LAST, such as 1000-1999</source>
        <translation>起始-结束,例如 1000-1999</translation>
    </message>
    <message>
        <source>Database:</source>
        <translation>数据库:</translation>
    </message>
    <message>
        <source>a SQLite file, or postgresql://USER@HOST/DATABASE</source>
        <translation>SQLite 文件,或 postgresql://用户@主机/数据库</translation>
    </message>
    <message>
        <source>SQLite file…</source>
        <translation>SQLite 文件…</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码:</translation>
    </message>
    <message>
        <source>kept only while the program runs</source>
        <translation>仅在程序运行期间保存于内存</translation>
    </message>
    <message>
        <source>Station name:</source>
        <translation>工位名称:</translation>
    </message>
    <message>
        <source>this computer&apos;s name</source>
        <translation>本机名称</translation>
    </message>
    <message>
        <source>Watched devices:</source>
        <translation>监视的设备:</translation>
    </message>
    <message>
        <source>one pattern a line, such as /dev/ttyUSB*</source>
        <translation>每行一个模式,例如 /dev/ttyUSB*</translation>
    </message>
    <message>
        <source>The station&apos;s SQLite database</source>
        <translation>工位的 SQLite 数据库</translation>
    </message>
    <message>
        <source>SQLite databases (*.db *.sqlite);;All files (*)</source>
        <translation>SQLite 数据库 (*.db *.sqlite);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Settings files (*.ini);;All files (*)</source>
        <translation>设置文件 (*.ini);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Save the profile</source>
        <translation>保存参数</translation>
    </message>
    <message>
        <source>Load a profile</source>
        <translation>载入参数</translation>
    </message>
    <message>
        <source>%1 cannot be read: give a settings file</source>
        <translation>无法读取 %1:请选择一个设置文件</translation>
    </message>
    <message>
        <source>%1 holds a value no list has (%2)</source>
        <translation>%1 中有列表里没有的值(%2)</translation>
    </message>
    <message>
        <source>Choose every value to save them: a settings file holds all of them</source>
        <translation>请选择所有参数后再保存:设置文件须包含全部参数</translation>
    </message>
    <message>
        <source>%1 cannot be written (%2)</source>
        <translation>无法写入 %1(%2)</translation>
    </message>
</context>
<context>
    <name>ShiftChart</name>
    <message>
        <source>This shift</source>
        <translation>本班次</translation>
    </message>
    <message>
        <source>Modules per minute</source>
        <translation>每分钟模块数</translation>
    </message>
    <message>
        <source>Failures per minute</source>
        <translation>每分钟失败数</translation>
    </message>
    <message>
        <source>Local time</source>
        <translation>本地时间</translation>
    </message>
</context>
<context>
    <name>StationBanner</name>
    <message>
        <source>The shared database fails: modules go on, their records wait in the journal (%1)</source>
        <translation>共享数据库出错:模块照常配置,记录暂存于日志中(%1)</translation>
    </message>
    <message>
        <source>The database cannot be opened: %1</source>
        <translation>无法打开数据库:%1</translation>
    </message>
    <message>
        <source>The ID range %1 is used up: no further module is configured; start with another range</source>
        <translation>ID 区间 %1 已用完:不再配置模块;请换一个区间重新开始</translation>
    </message>
    <message>
        <source>No ID left in the station&apos;s lease and the shared database cannot lease more: start the station again once it answers</source>
        <translation>工位租用的 ID 已用完,且共享数据库无法再租用:待其恢复后请重新启动工位</translation>
    </message>
    <message>
        <source>%1: the port cannot be used (%2)</source>
        <translation>%1:端口无法使用(%2)</translation>
    </message>
    <message>
        <source>Another station named %1 runs on this computer: give this one another name</source>
        <translation>本机已有名为 %1 的工位在运行:请为此工位另取名称</translation>
    </message>
</context>
<context>
    <name>StationRecordsModel</name>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>原因</translation>
    </message>
</context>
<context>
    <name>StationRecordsView</name>
    <message>
        <source>All results</source>
        <translation>全部结果</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation>最近一小时</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>All time</source>
        <translation>全部时间</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>导出...</translation>
    </message>
    <message>
        <source>Reading the records of %1...</source>
        <translation>正在读取 %1 的记录...</translation>
    </message>
    <message>
        <source>The newest %1 of %2 records</source>
        <translation>共 %2 条记录中最新的 %1 条</translation>
    </message>
    <message>
        <source>1 record</source>
        <translation>1 条记录</translation>
    </message>
    <message>
        <source>%1 records</source>
        <translation>%1 条记录</translation>
    </message>
    <message>
        <source>Could not read the records: %1</source>
        <translation>无法读取记录:%1</translation>
    </message>
    <message>
        <source>The database does not answer (waiting for %1 s); the table shows what it last read.</source>
        <translation>数据库无应答(已等待 %1 秒);表格显示上次读取的内容。</translation>
    </message>
    <message>
        <source>No station database is open.</source>
        <translation>未打开工位数据库。</translation>
    </message>
    <message>
        <source>Exported to %1</source>
        <translation>已导出到 %1</translation>
    </message>
    <message>
        <source>Could not export to %1: %2</source>
        <translation>无法导出到 %1:%2</translation>
    </message>
    <message>
        <source>Export records</source>
        <translation>导出记录</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>JSON lines (*.jsonl)</source>
        <translation>JSON 行 (*.jsonl)</translation>
    </message>
</context>
<context>
    <name>StationTexts</name>
    <message>
        <source>Opening the port</source>
        <translation>打开端口</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Waiting for an ID</source>
        <translation>等待 ID</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Verifying</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>SKIP</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>Band</source>
        <translation>频段</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>频率</translation>
    </message>
    <message>
        <source>Local ID</source>
        <translation>本机 ID</translation>
    </message>
    <message>
        <source>Target address</source>
        <translation>目标地址</translation>
    </message>
    <message>
        <source>RF rate</source>
        <translation>空中速率</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>功率</translation>
    </message>
    <message>
        <source>UART rate</source>
        <translation>串口速率</translation>
    </message>
    <message>
        <source>UART format</source>
        <translation>串口格式</translation>
    </message>
    <message>
        <source>Not configured: the database failed</source>
        <translation>未配置:数据库出错</translation>
    </message>
    <message>
        <source>Not recorded: the database failed</source>
        <translation>未记录:数据库出错</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>: </source>
        <translation>:</translation>
    </message>
</context>
<context>
    <name>StationWindow</name>
    <message>
        <source>QV880 production station</source>
        <translation>QV880 生产工位</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Start the station with the set-up (F5)</source>
        <translation>按设置启动工位(F5)</translation>
    </message>
    <message>
        <source>Stop now</source>
        <translation>立即停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>End the modules in hand at once (F6 or Esc)</source>
        <translation>立即结束正在配置的模块(F6 或 Esc)</translation>
    </message>
    <message>
        <source>Take no new module; those in hand finish (F6 or Esc)</source>
        <translation>不再接收新模块;正在配置的模块完成后停止(F6 或 Esc)</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>工位</translation>
    </message>
    <message>
        <source>Set-up</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Shift chart</source>
        <translation>班次图表</translation>
    </message>
    <message>
        <source>Records</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>&amp;Station</source>
        <translation>工位(&amp;S)</translation>
    </message>
    <message>
        <source>Mute the sounds</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>语言(&amp;L)</translation>
    </message>
    <message>
        <source>Stopping: the modules in hand finish</source>
        <translation>正在停止:等待正在配置的模块完成</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>Not started</source>
        <translation>未启动</translation>
    </message>
    <message>
        <source>the name is not valid UTF-8</source>
        <translation>名称不是有效的 UTF-8</translation>
    </message>
    <message>
        <source>Running: station %1, IDs %2 in %3</source>
        <translation>运行中:工位 %1,ID %2,数据库 %3</translation>
    </message>
    <message>
        <source>Opening the database</source>
        <translation>正在打开数据库</translation>
    </message>
</context>
</TS>
