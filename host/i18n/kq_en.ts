<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Recording</name>
    <message>
        <source>设置文件 Options 中的 Ranges=%1 无法识别：应为加速度(g)、角速度(dps)、磁场(uT)的量程，以逗号分隔，如 16,2000,4900。模块发来量程之前，以物理单位表示的列留空。</source>
        <translation>Ranges=%1 in the settings file&apos;s Options is not understood: give the acceleration (g), angular rate (dps) and magnetic field (uT) ranges separated by commas, e.g. 16,2000,4900. Until the module sends its ranges, the columns in units stay empty.</translation>
    </message>
</context>
<context>
    <name>kq::CaptureLog</name>
    <message>
        <source>无法创建捕获文件 %1：%2</source>
        <translation>Cannot create the capture file %1: %2</translation>
    </message>
    <message>
        <source>捕获文件 %1 写入失败：%2</source>
        <translation>Writing the capture file %1 failed: %2</translation>
    </message>
</context>
<context>
    <name>kq::ChartExport</name>
    <message>
        <source>无法写入文件 %1
%2</source>
        <translation>Cannot write the file %1
%2</translation>
    </message>
</context>
<context>
    <name>kq::CommandText</name>
    <message>
        <source> …（共 %1 个字符，发送时全部发送）</source>
        <translation> … (%1 characters in all, all of them sent)</translation>
    </message>
</context>
<context>
    <name>kq::DataLog</name>
    <message>
        <source>TXT保存</source>
        <translation>Save TXT</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>无法在文件夹 %1 中创建日志文件：%2</source>
        <translation>Cannot create a log file in the folder %1: %2</translation>
    </message>
    <message>
        <source>日志文件 %1 已被删除，之后的数据记录到 %2</source>
        <translation>The log file %1 was deleted; the data from now on goes to %2</translation>
    </message>
    <message>
        <source>日志文件 %1 已被删除，无法新建日志文件：%2</source>
        <translation>The log file %1 was deleted and no new log file can be made: %2</translation>
    </message>
</context>
<context>
    <name>kq::FrameWatchdog</name>
    <message>
        <source>收到数据，但 2 秒内没有一帧有效数据：请检查型号和波特率（%1）</source>
        <translation>Data arrives, but no valid frame for 2 s: check the model and the baud rate (%1)</translation>
    </message>
    <message>
        <source>正在接收数据...</source>
        <translation>Receiving data...</translation>
    </message>
</context>
<context>
    <name>kq::HelpWindow</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>kq::MagCoverageView</name>
    <message>
        <source>磁场覆盖</source>
        <translation>Magnetic coverage</translation>
    </message>
    <message>
        <source>等待磁场数据：打开串口，让模块输出磁场数据</source>
        <translation>Waiting for magnetometer data: open the port and let the module send it</translation>
    </message>
    <message>
        <source>已转够：可以停止转动</source>
        <translation>Turned enough: you can stop turning</translation>
    </message>
    <message>
        <source>基本够用：再转一转，覆盖更全</source>
        <translation>Usable: turn a little more for fuller coverage</translation>
    </message>
    <message>
        <source>还不够：请继续慢慢转动模块</source>
        <translation>Not enough yet: keep turning the module slowly</translation>
    </message>
    <message>
        <source>点还太少：请慢慢转动模块</source>
        <translation>Too few points: turn the module slowly</translation>
    </message>
    <message>
        <source>覆盖太少：请绕X、Y、Z轴慢慢转动模块</source>
        <translation>Too little coverage: turn the module slowly about X, Y and Z</translation>
    </message>
    <message>
        <source>还不能拟合：请继续转动模块</source>
        <translation>No fit yet: keep turning the module</translation>
    </message>
    <message>
        <source>点 %1</source>
        <translation>Points %1</translation>
    </message>
    <message>
        <source>覆盖 %1%</source>
        <translation>Coverage %1%</translation>
    </message>
    <message>
        <source>残差 %1%（拟合前 %2%）</source>
        <translation>Residual %1% (before the fit %2%)</translation>
    </message>
    <message>
        <source>残差 —</source>
        <translation>Residual —</translation>
    </message>
    <message>
        <source>好：覆盖≥%1%且残差≤%2%；可用：覆盖≥%3%且残差≤%4%</source>
        <translation>Good: coverage ≥ %1% and residual ≤ %2%; usable: coverage ≥ %3% and residual ≤ %4%</translation>
    </message>
</context>
<context>
    <name>kq::ModelProfile</name>
    <message>
        <source>加速度计和陀螺仪校准：模块水平静止放置，点击后等待角度稳定。发送：</source>
        <translation>Accelerometer and gyroscope calibration: lay the module flat and still, click, and wait for the angles to settle. Sends:</translation>
    </message>
    <message>
        <source>把当前航向角Yaw清零。发送：</source>
        <translation>Sets the current heading (Yaw) to zero. Sends:</translation>
    </message>
    <message>
        <source>磁场校准。发送：</source>
        <translation>Magnetometer calibration. Sends:</translation>
    </message>
    <message>
        <source>读取模块的量程，显示在&apos;数据&apos;一栏的量程框中。发送：</source>
        <translation>Reads the module&apos;s ranges into the range boxes of the &apos;Data&apos; group. Sends:</translation>
    </message>
    <message>
        <source>模块停止输出数据。发送：</source>
        <translation>The module stops sending data. Sends:</translation>
    </message>
    <message>
        <source>读取校准精度和输出频率，显示在AUR框中。发送：</source>
        <translation>Reads the calibration accuracy and the output rate into the AUR box. Sends:</translation>
    </message>
    <message>
        <source>所选型号没有这个命令，按钮不发送数据。</source>
        <translation>The chosen model has no such command; the button sends nothing.</translation>
    </message>
    <message>
        <source>YAW清零</source>
        <translation>Zero Yaw</translation>
    </message>
    <message>
        <source>结束输出</source>
        <translation>Stop Out</translation>
    </message>
    <message>
        <source>KQ620帮助</source>
        <translation>Help 620</translation>
    </message>
    <message>
        <source>磁场校准</source>
        <translation>Cal Mag</translation>
    </message>
    <message>
        <source>精度、频率</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>KQ630帮助</source>
        <translation>Help 630</translation>
    </message>
    <message>
        <source>KQ10帮助</source>
        <translation>Help 10</translation>
    </message>
</context>
<context>
    <name>kq::PanelContext</name>
    <message>
        <source>未输入型号</source>
        <translation>No model entered</translation>
    </message>
</context>
<context>
    <name>kq::PidExchange</name>
    <message>
        <source>PID参数 %1 %2（%3）的值 %4 超出范围，请输入 0 到 %5 之间的整数</source>
        <translation>The PID gain %1 %2 (%3) of %4 is out of range: enter a whole number from 0 to %5</translation>
    </message>
</context>
<context>
    <name>kq::Recording</name>
    <message>
        <source>记录到 %1</source>
        <translation>Logging to %1</translation>
    </message>
</context>
<context>
    <name>kq::SerialSession</name>
    <message>
        <source>正在接收数据...</source>
        <translation>Receiving data...</translation>
    </message>
    <message>
        <source>串口已经关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>没有填写端口号</source>
        <translation>No port given</translation>
    </message>
    <message>
        <source>
当前用户无权读写该设备：请把用户加入拥有它的组 %1（例如 dialout），重新登录后再试</source>
        <translation>
This user may not read and write the device: add the user to its group %1 (for example dialout), log in again and retry</translation>
    </message>
    <message>
        <source>
该设备可能正被其他程序占用</source>
        <translation>
Another program may be holding the device</translation>
    </message>
    <message>
        <source>连接中...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>设置串口失败</source>
        <translation>Setting up the port failed</translation>
    </message>
    <message>
        <source>串口打开失败!
</source>
        <translation>Opening the port failed!
</translation>
    </message>
    <message>
        <source>串口打开失败</source>
        <translation>Opening the port failed</translation>
    </message>
    <message>
        <source>已同端口 %1 连接！</source>
        <translation>Connected to port %1!</translation>
    </message>
    <message>
        <source>正在回放 %1（录制时型号 %2，%3）</source>
        <translation>Replaying %1 (recorded with model %2, %3)</translation>
    </message>
    <message>
        <source>回放结束：%1</source>
        <translation>Replay finished: %1</translation>
    </message>
    <message>
        <source>未打开串口</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>连接已断开，正在重新连接 %1 ...</source>
        <translation>Connection lost, reconnecting %1 ...</translation>
    </message>
    <message>
        <source>回放已暂停：%1</source>
        <translation>Replay paused: %1</translation>
    </message>
    <message>
        <source>未连接到服务器</source>
        <translation>not connected to the broker</translation>
    </message>
    <message>
        <source>模块在线</source>
        <translation>module online</translation>
    </message>
    <message>
        <source>模块离线</source>
        <translation>module offline</translation>
    </message>
    <message>
        <source>模块状态未知</source>
        <translation>module status not known yet</translation>
    </message>
    <message>
        <source>远程数据源 %1：%2</source>
        <translation>Remote source %1: %2</translation>
    </message>
    <message>
        <source>，数据缺口 %1 处（已知缺失 %2 条消息）</source>
        <translation>, %1 gaps in the stream (%2 messages known missing)</translation>
    </message>
    <message>
        <source>，损坏消息 %1 条</source>
        <translation>, %1 damaged messages</translation>
    </message>
    <message>
        <source>，%1 秒无数据</source>
        <translation>, no data for %1 s</translation>
    </message>
</context>
<context>
    <name>kq::TForm1</name>
    <message>
        <source>型号 %1，波特率 %2</source>
        <translation>model %1, baud rate %2</translation>
    </message>
    <message>
        <source>缓冲区为空</source>
        <translation>Nothing to send</translation>
    </message>
</context>
<context>
    <name>kq::Transmitter</name>
    <message>
        <source>端口忙，正在等待...</source>
        <translation>Port busy, waiting...</translation>
    </message>
    <message>
        <source>未打开串口</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>正在回放文件，不能发送命令</source>
        <translation>Replaying a file: commands cannot be sent</translation>
    </message>
    <message>
        <source>正在发送数据</source>
        <translation>Sending data</translation>
    </message>
    <message>
        <source>发送数据出错</source>
        <translation>Sending data failed</translation>
    </message>
    <message>
        <source>已经发送了Byte个数：%1</source>
        <translation>Bytes sent: %1</translation>
    </message>
</context>
<context>
    <name>kq::WaveformChart</name>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>恢复视图</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>导出图片...</source>
        <translation>Export picture...</translation>
    </message>
    <message>
        <source>导出图片</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>导出数据...</source>
        <translation>Export data...</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>横轴显示时间(秒)</source>
        <translation>Time axis (s)</translation>
    </message>
    <message>
        <source>时间 (秒)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>采样点</source>
        <translation>Sample</translation>
    </message>
    <message>
        <source>角度 (度)</source>
        <translation>Angle (deg)</translation>
    </message>
    <message>
        <source>原始值</source>
        <translation>Raw value</translation>
    </message>
</context>
<context>
    <name>kq::layout</name>
    <message>
        <source>读</source>
        <translation>R</translation>
    </message>
    <message>
        <source>写</source>
        <translation>W</translation>
    </message>
    <message>
        <source>加陀校准</source>
        <translation>Cal A/G</translation>
    </message>
    <message>
        <source>磁场校准</source>
        <translation>Cal Mag</translation>
    </message>
    <message>
        <source>读取量程</source>
        <translation>Ranges</translation>
    </message>
    <message>
        <source>精度、频率</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>发送数据</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>基本设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>端口号  </source>
        <translation>Port  </translation>
    </message>
    <message>
        <source>波特率  </source>
        <translation>Baud  </translation>
    </message>
    <message>
        <source>数据位  </source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>校验  </source>
        <translation>Parity  </translation>
    </message>
    <message>
        <source>停止位  </source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>打开串口 </source>
        <translation>Open </translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>TXT保存</source>
        <translation>Save TXT</translation>
    </message>
    <message>
        <source>KQ淘宝官网</source>
        <translation>KQ Shop</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>CSV格式</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>原始数据</source>
        <translation>Raw bytes</translation>
    </message>
    <message>
        <source>暂停回放</source>
        <translation>Pause replay</translation>
    </message>
    <message>
        <source>断线自动重连</source>
        <translation>Auto reconnect</translation>
    </message>
    <message>
        <source>最快</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
</context>
<context>
    <name>kq::tooltips</name>
    <message>
        <source>改变3D方块的初始方向（航向偏移，-180到180度）</source>
        <translation>Turns the starting heading of the 3D box (offset, -180 to 180 degrees)</translation>
    </message>
    <message>
        <source>显示Roll、Pitch、Yaw的最大值、最小值、差值和上传频率</source>
        <translation>Shows the maximum, minimum and spread of Roll, Pitch and Yaw, and the upload rate</translation>
    </message>
    <message>
        <source>从打开串口起的最大值、最小值及差值</source>
        <translation>Maximum, minimum and spread since the port was opened</translation>
    </message>
    <message>
        <source>大概的上传频率（每秒帧数）</source>
        <translation>Approximate upload rate (frames a second)</translation>
    </message>
    <message>
        <source>PID参数：0到65535的整数；&apos;写&apos;时发送</source>
        <translation>PID gain: a whole number from 0 to 65535; sent by &apos;W&apos;</translation>
    </message>
    <message>
        <source>每次加减1（0到32767）</source>
        <translation>Steps by 1 (0 to 32767)</translation>
    </message>
    <message>
        <source>读取模块的PID参数。发送：A5 02</source>
        <translation>Reads the module&apos;s PID gains. Sends: A5 02</translation>
    </message>
    <message>
        <source>把九个PID参数写入模块。发送：A5 A5 01 12、九个参数和校验和</source>
        <translation>Writes the nine PID gains to the module. Sends: A5 A5 01 12, the nine gains and the checksum</translation>
    </message>
    <message>
        <source>收到的数据（16进制），勾选&apos;显示&apos;时更新</source>
        <translation>Received data (hex), updated while &apos;Show&apos; is ticked</translation>
    </message>
    <message>
        <source>要发送的16进制命令：输入或从列表中选择</source>
        <translation>The hex command to send: type it or pick one from the list</translation>
    </message>
    <message>
        <source>欧拉角（度）</source>
        <translation>Euler angles (degrees)</translation>
    </message>
    <message>
        <source>四元数</source>
        <translation>Quaternion</translation>
    </message>
    <message>
        <source>收到的字节数</source>
        <translation>Bytes received</translation>
    </message>
    <message>
        <source>在接收框中显示收到的数据</source>
        <translation>Shows the received data in the receive box</translation>
    </message>
    <message>
        <source>按T的间隔（毫秒）重复发送命令框中的命令</source>
        <translation>Sends the command line again and again, every T milliseconds</translation>
    </message>
    <message>
        <source>发送命令框中的16进制数据</source>
        <translation>Sends the hex bytes of the command line</translation>
    </message>
    <message>
        <source>自动发送的间隔，单位毫秒</source>
        <translation>Interval of the automatic sending, in milliseconds</translation>
    </message>
    <message>
        <source>发送的字节数</source>
        <translation>Bytes sent</translation>
    </message>
    <message>
        <source>加速度计、陀螺仪、磁力计的原始数据</source>
        <translation>Raw accelerometer, gyroscope and magnetometer values</translation>
    </message>
    <message>
        <source>ACC、GYR、MAG的±量程（点击&apos;读取量程&apos;后显示）</source>
        <translation>The ± ranges of ACC, GYR and MAG (shown after &apos;Ranges&apos;)</translation>
    </message>
    <message>
        <source>AUR：ACC、GYR、MAG的校准精度（3最好，0最差）和输出频率</source>
        <translation>AUR: calibration accuracy of ACC, GYR and MAG (3 best, 0 worst) and the output rate</translation>
    </message>
    <message>
        <source>串口设备，或要回放的.kqcap文件的路径</source>
        <translation>Serial device, or the path of a .kqcap file to replay</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>模块型号：KQ10、KQ620或KQ630（可直接输入）</source>
        <translation>Module model: KQ10, KQ620 or KQ630 (may be typed)</translation>
    </message>
    <message>
        <source>用上面的设置打开串口，或回放.kqcap文件</source>
        <translation>Opens the port with the settings above, or replays a .kqcap file</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Closes the port</translation>
    </message>
    <message>
        <source>开始或结束把数据保存到文件</source>
        <translation>Starts or ends saving the data to a file</translation>
    </message>
    <message>
        <source>在浏览器中打开KQ官网</source>
        <translation>Opens the KQ shop page in the browser</translation>
    </message>
    <message>
        <source>打开所选型号的帮助窗口</source>
        <translation>Opens the help window of the chosen model</translation>
    </message>
    <message>
        <source>清除接收显示和收发计数</source>
        <translation>Clears the receive box and the byte counts</translation>
    </message>
    <message>
        <source>在波形图中显示这条曲线（一次最多一组三条）</source>
        <translation>Shows this curve in the chart (at most the three of one group at a time)</translation>
    </message>
    <message>
        <source>保存为CSV文件而不是TXT文件</source>
        <translation>Saves a CSV file instead of a TXT file</translation>
    </message>
    <message>
        <source>同时把收到的字节保存为.kqcap文件，用于回放</source>
        <translation>Also saves the received bytes as a .kqcap file, for replay</translation>
    </message>
    <message>
        <source>回放速度</source>
        <translation>Replay speed</translation>
    </message>
    <message>
        <source>暂停回放</source>
        <translation>Pauses the replay</translation>
    </message>
    <message>
        <source>设备断开时每0.5秒重新连接同一端口</source>
        <translation>When the device goes away, retries the same port every 0.5 s</translation>
    </message>
    <message>
        <source>界面语言（保存在设置文件中）</source>
        <translation>Language of the window (kept in the settings file)</translation>
    </message>
    <message>
        <source>磁场覆盖：转动模块时看磁场数据覆盖了多少</source>
        <translation>Magnetic coverage: see how much of the sphere the magnetometer readings cover while you turn the module</translation>
    </message>
</context>
</TS>
