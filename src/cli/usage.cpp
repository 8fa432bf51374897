/*
 * Builds the whole help text as one string and leaves the printing to the caller. The text runs
 * from the connection options through the script and test-station commands to recording, checks,
 * result records, unit-by-unit testing and reports. Defaults that come from command_defaults
 * follow a change there; figures typed into the literals, such as the PWM range or the values
 * beside --poll and --gone, have to be edited by hand when the behaviour they describe changes.
 */
#include "cli/usage.h"

#include "cli/command.h"

// Whole-number defaults pass through std::to_string, while the fractional ones come in as
// ready-made text constants, because std::to_string commonly writes 0.1 as "0.100000".
std::string usage_text() {
    using namespace command_defaults;
    // Neighbouring literals are joined before any + is applied, and the sum is built from the
    // left. The first + therefore needs the std::string from std::to_string on its right: a plain
    // text constant there would put two character pointers together, which does not compile. A
    // literal without "\n" at its end runs on into the next, as the --settle text does into
    // --interval.
    return "QX-D7 微型伺服驱动器：经典 CAN，单轴，默认 ID=1，0～4095 对应 0～30 mm\n"
           "qxd7_demo [连接参数] [命令]；不带命令时进入中文数字菜单。\n"
           "  --id 1 --timeout 1 --dry-run\n"
           "  Windows：--channel 0x51 --bitrate 1000000 [--dll 路径]\n"
           "  Linux：  --interface can0（波特率使用 ip link 配置）\n"
           "脚本命令：\n"
           "  move-mm N / move-raw N：毫米位移 / 原始位置控制\n"
           "    可选参数：--speed " +
           std::to_string(kSpeed) + " --current " + std::to_string(kCurrent) +
           " --mode psc|ps\n"
           "  read：读取状态；watch --count " +
           std::to_string(kCount) + " --interval " + kIntervalText +
           "：周期查询\n"
           "  pwm N：恒 PWM 控制（-1000～1000）；pwm-zero：PWM 归零\n"
           "  clear：清故障；sn：读取 SN；version：读取版本\n"
           "  shell：交互菜单；help：帮助；quit：退出\n"
           "速度单位为 0.001 行程/s，电流单位为 mA，超时时间单位为秒。\n"
           "psc：位置速度电流控制（默认）；ps：位置速度控制。\n"
           "PWM 为整数，-1000～1000 对应 -100%～100% 占空比。\n"
           "连接参数写在命令前。--dry-run 只预览报文，不连接硬件。\n"
           "测试站命令：\n"
           "  scan --from " +
           std::to_string(kScanFrom) + " --to " + std::to_string(kScanTo) +
           "：扫描总线，列出应答的设备及其状态\n"
           "  move-mm N / move-raw N 可选参数：--wait 0 --tolerance " +
           kToleranceText + " --settle " + kSettleText + " --interval " + kWaitIntervalText +
           "\n"
           "    --wait 秒：等待到达目标位置（0 表示不等待）；--tolerance：到位误差（mm）；--settle：稳定时间（秒）；"
           "--interval：等待时的查询间隔（秒）\n"
           "  sleep 秒：等待（0.001～3600 秒）\n"
           "  run 文件：先检查脚本的每一行，再逐行执行；run -：从标准输入读取脚本\n"
           "    脚本每行一条命令，# 开头为注释；遇到第一个错误即停止。\n"
           "  --version：显示程序版本\n"
           "退出状态：0 成功；1 失败；130 被 Ctrl+C 中断；143、129 被 SIGTERM、SIGHUP 结束。\n"
           "记录：\n"
           "  --trace 文件：连接参数，收发的每一帧写入报文记录：.trc 为 PCAN TRC，.asc 为 Vector ASC，其他追加到 candump 日志\n"
           "  watch 和带 --wait 的移动命令可选参数：--csv 文件 --plot 文件\n"
           "    --csv：每个状态采样一行 CSV；--plot：结束时保存位移、速度、电流曲线（HTML）\n"
           "检查（只用在脚本中）：\n"
           "  expect 名称 下限 上限 / expect 名称 = 值 / expect 名称 ~ 模式\n"
           "    检查前面最近一条测量该项的命令测得的值；- 表示不限；含空格的值写在双引号中\n"
           "结果记录（连接参数，用于命令和脚本）：\n"
           "  --result 文件：运行结果的 JSON 记录；--junit 文件：JUnit XML；--station 名称：测试站名称\n"
           "  --operator 名称：操作员；--part 文本：产品料号；--lot 文本：批号（写入两种记录）\n"
           "    文件名中 {sn} 为开始时读取的设备 SN，{utc} 为开始时间（UTC）\n"
           "逐台测试（测试站一直运行，每接入一台驱动器就用脚本测试一台）：\n"
           "  units 文件 [--poll 0.2] [--gone 3] [--count N] [--confirm] [--session 文件]\n"
           "    --poll：等待驱动器时的查询间隔（秒）；--gone：连续几次无应答视为已取下；--count：测完 N 台后结束\n"
           "    --confirm：每台测试前按回车或扫描条码确认；--session：整班的 JSON Lines 记录\n"
           "    --result、--junit 的路径须含 {sn} 或 {utc}，每台各写一份\n"
           "报告（只读结果记录，不连接设备）：\n"
           "  report 路径... [--since UTC] [--until UTC] [--station 名称] [--part 料号] [--csv 文件] [--html 文件]\n"
           "    路径为结果记录文件或文件夹（含子文件夹中的 *.json）；列出通过率、复测、未通过原因和每个测量组的 Cpk\n"
           "    --since / --until：按开始时间选取（UTC，如 2026-12-31T08:00Z，含 since，不含 until）\n"
           "    --csv：每个测量组一行 CSV；--html：报告页面（直方图、趋势图）\n";
}
