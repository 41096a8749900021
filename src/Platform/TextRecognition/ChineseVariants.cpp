#include "Platform/TextRecognition/ChineseVariants.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Both forms of every character the two write differently, position by
// position, sorted by the Simplified form: the pairs that the Unicode
// consortium's Simplified-Traditional transliterations (as ICU ships them)
// map onto each other both ways. Left out are Simplified characters that are
// also in everyday Traditional use (于 云 仆 佣 几 占 厘 后 喂 干 彷 征 恒 挽 斗
// 朴 杆 棱 泄 涂 涌 淀 漓 舍 范 采 杰 丑 着), and pairs whose glyphs are so alike
// (温 溫, 题 題) that a rendering cannot tell them apart.
const char16_t simplifiedForms[] =
    u"㑩㓥㔉㖊㖞㟆㧑㧟㨫㱩㱮㲿㶉㶶㶽㺍䁖䅉䇲䌶䌷䌸䌹䌺䌼䌾䍀䍁䓕䗖䙓䜣䜧䜩䝙䞍䞐䯄䯅䲝"
    u"䴓䴔䴕䴖䴗䴘䴙万与专业丛东丝两严丧个丰临为丽举么义乌乐乔习乡书买乱争亏亘亚产亩亲"
    u"亵亸亿仅从仑仓仪们价众优会伛伞伟传伣伤伥伦伧伪伫体佥侠侣侥侦侧侨侩侪侬俣俦俨俩俪"
    u"俫俭债倾偬偻偾偿傥傧储傩儿兑兖党兰关兴兹养兽冁内冈册写军农冯冲决况冻净凄凉减凑凛"
    u"凤凫凭凯击凿刍刘则刚创删别刬刭刹刽刿剀剂剐剑剥剧劝办务劢动励劲劳势勋勚匀匦匮区医"
    u"华协单卖卢卤卧卫却厂厅历厉压厌厍厐厕厢厣厦厨厩厮县叁参双发变叙叠叶号叹叽吓吗吣吨"
    u"听启吴呒呓呕呖呗员呙呛呜咏咙咛咝咤响哑哒哓哔哕哗哙哜哝哟唛唝唠唡唢唤啧啬啭啮啰啴"
    u"啸喷喽喾嗫嗳嘘嘤嘱嚣团园囱围囵国图圆圣圹场坂坏块坚坛坜坝坞坟坠垄垅垆垒垦垩垫垭垱"
    u"垲垴埘埙埚埯堑堕墙壮声壳壶壸处备复够头夸夹夺奁奂奋奖奥妆妇妈妩妪妫姗姹娄娅娆娇娈"
    u"娱娲娴婳婴婵婶媪嫒嫔嫱嬷孙学孪宁宝实宠审宪宫宽宾寝对寻导寿将尔尘尝尧尴尸尽层屃屉"
    u"届属屡屦屿岁岂岖岗岘岙岚岛岭岽岿峄峡峣峤峥峦崂崃崄崭嵘嵚嵝巩巯币帅师帏帐帘帜带帧"
    u"帮帱帻帼幂并广庄庆庐庑库应庙庞废开异弃弑张弥弪弯弹强归当录彦彻径徕忆忏忧忾怀态怂"
    u"怃怄怅怆怜总怼怿恋恳恶恸恹恺恻恼恽悦悫悬悭悮悯惊惧惨惩惫惬惭惮惯愤愦愿慑懑懔戆戋"
    u"戏戗战戬戯户扑执扩扪扫扬扰抚抛抟抠抡抢护报担拟拢拣拥拦拧拨择挂挚挛挜挝挞挟挠挡挢"
    u"挣挤挥挦捝捞损捡换捣据掳掴掷掸掺掼揽揾揿搀搁搂搅携摄摅摆摇摈摊撄撑撵撷撸撺擞攒敌"
    u"敛数斋斓斩断无旧时旷旸昙昵昼昽显晋晒晓晔晕晖暂暧术机杀杂权杠条来杨杩极构枞枢枣枥"
    u"枧枨枪枫枭柜柠柽栀栅标栈栉栊栋栌栎栏树栖样栾桠桡桢档桤桥桦桧桨桩梦梼梾梿检棁棂椁"
    u"椟椠椤椭楼榄榅榇榈榉槚槛槟槠横樯樱橥橱橹橼檩欢欤欧歼殁殇残殒殓殚殡殴毂毕毙毡毵氇"
    u"气氢氲汇汉汤汹沟没沣沤沥沦沧沩沪泞泪泶泷泸泺泻泼泽泾洁洒洼浃浅浆浇浈浊测浍济浏浐"
    u"浑浒浓浔涛涝涞涟涠涡涣涤润涧涨涩渊渌渍渎渐渑渔渗湾湿溃溅溆滗滚滞滟滠满滢滤滥滦滨"
    u"滩滪漤潆潇潋潍潜潴澜濑濒灏灭灯灵灾灿炀炉炖炜炝点炼炽烁烂烃烛烟烦烧烨烩烫烬热焕焖"
    u"焘爱爷牍牦牵牺犊状犷犸犹狈狝狞独狭狮狯狰狱狲猃猎猕猡猪猫猬献玑玚玛玮环现玱玺珐珑"
    u"珰珲琏琐琼瑶瑷璎瓒瓮瓯电画畅畴疖疗疟疠疡疬疭疮疯疱疴痈痉痒痖痨痪痫瘅瘆瘗瘘瘪瘫瘾"
    u"瘿癞癫皑皱皲盏盐监盖盗盘眍眦眬睁睐睑睾瞆瞒瞩矫矶矾矿砀码砖砗砚砜砺砻砾础硁硕硖硗"
    u"硙确硷碍碛碜碱礴礼祃祎祢祯祷祸禀禄禅离秃秆种积称秽秾稆税稣稳穑穷窃窍窎窑窜窝窥窦"
    u"窭竖竞笃笋笔笕笺笼笾筑筚筛筜筝筹筼签简箓箦箧箨箩箪箫篑篓篮篱簖籴类籼粜粝粤粪粮糁"
    u"糇紧絷纟纠纡红纣纤纥约级纨纩纪纫纬纭纮纯纰纱纲纳纴纵纶纷纸纹纺纻纼纽纾线绀绁绂练"
    u"组绅细织终绉绊绋绌绍绎经绐绑绒结绔绕绖绗绘给绚绛络绝绞统绠绡绢绣绤绥绦继绨绩绪绫"
    u"绬续绮绯绰绱绲绳维绵绶绷绸绹绺绻综绽绾绿缀缁缂缃缄缅缆缇缈缉缊缋缌缍缎缏缑缒缓缔"
    u"缕编缗缘缙缚缛缜缝缞缟缠缡缢缣缤缥缦缧缨缩缪缫缬缭缮缯缰缱缲缳缴缵罂网罗罚罢罴羁"
    u"羟羡翘耢耧耸耻聂聋职聍联聩聪肃肠肤肮肾肿胀胁胆胜胧胨胪胫胶脉脍脏脐脑脓脔脚脱脶脸"
    u"腊腌腭腻腾膑膻臜舆舣舰舱舻艰艳艺节芈芗芜芦苁苇苈苋苌苍苏苹茎茏茑茔茕茧荆荐荙荚荛"
    u"荜荞荟荠荡荣荤荥荦荧荨荩荪荫荬荭荮药莅莱莲莳莴莶获莸莹莺莼萝萤营萦萧萨葱蒇蒉蒋蒌"
    u"蓝蓟蓠蓣蓥蓦蔂蔷蔹蔺蔼蕰蕲蕴薮藓蘖虏虑虚虫虬虮虱虽虾虿蚀蚁蚂蚕蚝蚬蛊蛎蛏蛮蛰蛱蛲"
    u"蛳蛴蜕蜗蜡蝇蝈蝉蝎蝼蝾螀螨蟏衅衔补衬衮袄袅袆袜袭袯装裆裈裢裣裤裥褛褴见观觃规觅视"
    u"觇览觉觊觋觌觍觎觏觐觑觞触觯訚誉誊讠计订讣认讥讦讧讨让讪讫训议讯记讱讲讳讴讵讶讷"
    u"许讹论讻讼讽设访诀证诂诃评诅识诇诈诉诊诋诌词诎诏诐译诒诓诔试诖诗诘诙诚诛诜话诞诟"
    u"诠诡询诣诤该详诧诨诩诪诫诬语诮误诰诱诲诳说诵诶请诸诹诺读诼诽课诿谀谁谂调谄谅谆谇"
    u"谈谊谋谌谍谎谏谐谑谒谓谔谕谖谗谘谙谚谛谜谝谞谟谠谡谢谣谤谥谦谧谨谩谪谫谬谭谮谯谰"
    u"谱谲谳谴谵谶豮贝贞负贠贡财责贤败账货质贩贪贫贬购贮贯贰贱贲贳贴贵贶贷贸费贺贻贼贽"
    u"贾贿赀赁赂赃资赅赆赇赈赉赊赋赌赍赎赏赐赑赒赓赔赕赖赗赘赙赚赛赜赝赞赟赠赡赣赪赵赶"
    u"趋趱趸跃跄跞践跶跷跸跹跻踊踌踪踬踯蹑蹒蹰蹿躏躜躯车轧轨轩轪轫转轭轮软轰轱轲轳轴轵"
    u"轶轷轸轹轺轻轼载轾轿辀辁辂较辄辅辆辇辈辉辊辋辌辍辎辏辐辑辒输辔辕辖辗辘辙辚辞辩辫"
    u"边辽达迁过迈运还这进远违连迟迩迳迹适选逊递逦逻遗遥邓邝邬邮邹邺邻郏郐郑郓郦郧郸酂"
    u"酝酦酱酽酾酿释鉴銮錾钅钆钇针钉钊钋钌钍钎钏钐钑钒钓钔钕钖钗钘钙钚钛钜钝钞钟钠钡钢"
    u"钣钤钥钦钧钨钩钪钫钬钭钮钯钰钱钲钳钴钵钶钷钸钹钺钻钼钽钾钿铀铁铂铃铄铅铆铇铈铉铊"
    u"铋铌铍铎铏铐铑铒铓铔铕铖铗铘铙铚铛铜铝铞铟铠铡铢铣铤铥铦铧铨铩铪铫铬铭铮铯铰铱铲"
    u"铳铴铵银铷铸铹铺铻铼铽链铿销锁锂锃锄锅锆锇锈锉锊锋锌锍锎锏锐锑锒锓锔锕锖锗锘错锚"
    u"锛锜锝锞锟锠锡锢锣锤锥锦锧锨锩锪锫锬锭键锯锰锱锲锳锴锵锶锷锸锹锻锼锽锾锿镀镁镂镃"
    u"镄镅镆镇镈镉镊镋镌镍镎镏镐镑镒镓镔镕镖镗镘镙镚镛镜镝镞镟镠镡镢镣镤镥镦镧镨镩镪镫"
    u"镬镭镮镯镰镱镲镳镴镵镶长门闩闪闫闬闭问闯闰闱闲闳间闵闶闷闸闹闺闻闼闽闾闿阀阁阂阃"
    u"阄阅阆阇阈阉阊阋阌阍阎阏阐阑阒阓阔阕阖阗阘阙阚阛队阳阴阵阶际陆陇陈陉陕陧陨险随隐"
    u"隶隽难雏雠雳雾霁霡霭靓静靥鞑鞒鞯韦韧韨韩韪韫韬韵页顶顷顸项顺须顼顽顾顿颀颁颂颃预"
    u"颅领颇颈颉颊颋颌颍颎颏颐频颒颓颔颕颖颗颙颚颛颜额颞颟颠颡颢颤颥颧风飏飐飑飒飓飔飕"
    u"飖飗飘飙飚飞飨餍饣饤饥饦饧饨饩饪饫饬饭饮饯饰饱饲饳饴饵饶饷饸饹饺饻饼饽饾饿馁馂馃"
    u"馄馅馆馇馈馉馊馋馌馍馎馏馐馑馒馓馔馕马驭驮驯驰驱驲驳驴驵驶驷驸驹驺驻驼驽驾驿骀骁"
    u"骂骃骄骅骆骇骈骉骊骋验骍骎骏骐骑骒骓骔骕骖骗骘骙骚骛骜骝骞骟骠骡骢骣骤骥骦骧髅髋"
    u"髌鬓魇魉鱼鱽鱾鱿鲀鲁鲂鲃鲄鲅鲆鲇鲈鲉鲊鲋鲌鲍鲎鲏鲐鲑鲒鲓鲔鲕鲖鲗鲘鲙鲚鲛鲜鲝鲞鲟"
    u"鲠鲡鲢鲣鲤鲥鲦鲧鲨鲩鲪鲫鲬鲭鲮鲯鲰鲱鲲鲳鲴鲵鲶鲷鲸鲹鲺鲻鲼鲽鲾鲿鳀鳁鳂鳃鳄鳅鳆鳇"
    u"鳈鳉鳊鳋鳌鳍鳎鳏鳐鳑鳒鳔鳕鳖鳗鳘鳚鳛鳜鳝鳞鳟鳠鳡鳢鸟鸠鸡鸢鸣鸤鸥鸦鸧鸨鸩鸪鸫鸬鸭"
    u"鸮鸯鸰鸱鸲鸳鸴鸵鸶鸷鸸鸹鸺鸻鸼鸽鸾鸿鹀鹁鹂鹃鹄鹅鹆鹇鹈鹉鹊鹋鹌鹍鹎鹏鹐鹑鹒鹓鹔鹕"
    u"鹖鹗鹘鹙鹚鹛鹜鹝鹞鹟鹠鹡鹢鹣鹤鹥鹦鹧鹨鹩鹪鹫鹬鹭鹯鹰鹱鹲鹳鹴麦麸黄黉黡黩黪黾鼋鼍"
    u"鼗鼹齐齑齿龀龁龂龃龄龅龆龇龈龉龊龋龌龙龚龛龟";

const char16_t traditionalForms[] =
    u"儸劏劚噚喎㠏撝擓㩜殰殨瀇鸂燶煱獱瞜稏筴䊷紬縳絅䋙綐䋻繿繸薳螮襬訢譅讌貙䝼賰騧䯀䱽"
    u"鳾鵁鴷鶄鶪鷈鷿萬與專業叢東絲兩嚴喪個豐臨為麗舉麼義烏樂喬習鄉書買亂爭虧亙亞產畝親"
    u"褻嚲億僅從侖倉儀們價眾優會傴傘偉傳俔傷倀倫傖偽佇體僉俠侶僥偵側僑儈儕儂俁儔儼倆儷"
    u"倈儉債傾傯僂僨償儻儐儲儺兒兌兗黨蘭關興茲養獸囅內岡冊寫軍農馮衝決況凍淨淒涼減湊凜"
    u"鳳鳧憑凱擊鑿芻劉則剛創刪別剗剄剎劊劌剴劑剮劍剝劇勸辦務勱動勵勁勞勢勳勩勻匭匱區醫"
    u"華協單賣盧鹵臥衛卻廠廳歷厲壓厭厙龎廁廂厴廈廚廄廝縣叄參雙發變敘疊葉號嘆嘰嚇嗎唚噸"
    u"聽啓吳嘸囈嘔嚦唄員咼嗆嗚詠嚨嚀噝吒響啞噠嘵嗶噦嘩噲嚌噥喲嘜嗊嘮啢嗩喚嘖嗇囀嚙囉嘽"
    u"嘯噴嘍嚳囁噯噓嚶囑囂團園囪圍圇國圖圓聖壙場阪壞塊堅壇壢壩塢墳墜壟壠壚壘墾堊墊埡壋"
    u"塏堖塒塤堝垵塹墮牆壯聲殼壺壼處備復夠頭誇夾奪奩奐奮獎奧妝婦媽嫵嫗媯姍奼婁婭嬈嬌孌"
    u"娛媧嫻嫿嬰嬋嬸媼嬡嬪嬙嬤孫學孿寧寶實寵審憲宮寬賓寢對尋導壽將爾塵嘗堯尷屍盡層屓屜"
    u"屆屬屢屨嶼歲豈嶇崗峴嶴嵐島嶺崬巋嶧峽嶢嶠崢巒嶗崍嶮嶄嶸嶔嶁鞏巰幣帥師幃帳簾幟帶幀"
    u"幫幬幘幗冪並廣莊慶廬廡庫應廟龐廢開異棄弒張彌弳彎彈強歸當錄彥徹徑徠憶懺憂愾懷態慫"
    u"憮慪悵愴憐總懟懌戀懇惡慟懨愷惻惱惲悅愨懸慳悞憫驚懼慘懲憊愜慚憚慣憤憒願懾懣懍戇戔"
    u"戲戧戰戩戱戶撲執擴捫掃揚擾撫拋摶摳掄搶護報擔擬攏揀擁攔擰撥擇掛摯攣掗撾撻挾撓擋撟"
    u"掙擠揮撏挩撈損撿換搗據擄摑擲撣摻摜攬搵撳攙擱摟攪攜攝攄擺搖擯攤攖撐攆擷擼攛擻攢敵"
    u"斂數齋斕斬斷無舊時曠暘曇暱晝曨顯晉曬曉曄暈暉暫曖術機殺雜權槓條來楊榪極構樅樞棗櫪"
    u"梘棖槍楓梟櫃檸檉梔柵標棧櫛櫳棟櫨櫟欄樹棲樣欒椏橈楨檔榿橋樺檜槳樁夢檮棶槤檢梲櫺槨"
    u"櫝槧欏橢樓欖榲櫬櫚櫸檟檻檳櫧橫檣櫻櫫櫥櫓櫞檁歡歟歐殲歿殤殘殞殮殫殯毆轂畢斃氈毿氌"
    u"氣氫氳匯漢湯洶溝沒灃漚瀝淪滄溈滬濘淚澩瀧瀘濼瀉潑澤涇潔灑窪浹淺漿澆湞濁測澮濟瀏滻"
    u"渾滸濃潯濤澇淶漣潿渦渙滌潤澗漲澀淵淥漬瀆漸澠漁滲灣濕潰濺漵潷滾滯灧灄滿瀅濾濫灤濱"
    u"灘澦灠瀠瀟瀲濰潛瀦瀾瀨瀕灝滅燈靈災燦煬爐燉煒熗點煉熾爍爛烴燭煙煩燒燁燴燙燼熱煥燜"
    u"燾愛爺牘氂牽犧犢狀獷獁猶狽獮獰獨狹獅獪猙獄猻獫獵獼玀豬貓蝟獻璣瑒瑪瑋環現瑲璽琺瓏"
    u"璫琿璉瑣瓊瑤璦瓔瓚甕甌電畫暢疇癤療瘧癘瘍癧瘲瘡瘋皰痾癰痙癢瘂癆瘓癇癉瘮瘞瘻癟癱癮"
    u"癭癩癲皚皺皸盞鹽監蓋盜盤瞘眥矓睜睞瞼睪瞶瞞矚矯磯礬礦碭碼磚硨硯碸礪礱礫礎硜碩硤磽"
    u"磑確礆礙磧磣鹼礡禮禡禕禰禎禱禍稟祿禪離禿稈種積稱穢穠穭稅穌穩穡窮竊竅窵窯竄窩窺竇"
    u"窶竪競篤筍筆筧箋籠籩築篳篩簹箏籌篔簽簡籙簀篋籜籮簞簫簣簍籃籬籪糴類秈糶糲粵糞糧糝"
    u"餱緊縶糹糾紆紅紂纖紇約級紈纊紀紉緯紜紘純紕紗綱納紝縱綸紛紙紋紡紵紖紐紓線紺紲紱練"
    u"組紳細織終縐絆紼絀紹繹經紿綁絨結絝繞絰絎繪給絢絳絡絕絞統綆綃絹繡綌綏縧繼綈績緒綾"
    u"緓續綺緋綽緔緄繩維綿綬繃綢綯綹綣綜綻綰綠綴緇緙緗緘緬纜緹緲緝縕繢緦綞緞緶緱縋緩締"
    u"縷編緡緣縉縛縟縝縫縗縞纏縭縊縑繽縹縵縲纓縮繆繅纈繚繕繒繮繾繰繯繳纘罌網羅罰罷羆羈"
    u"羥羨翹耮耬聳恥聶聾職聹聯聵聰肅腸膚骯腎腫脹脅膽勝朧腖臚脛膠脈膾髒臍腦膿臠腳脫腡臉"
    u"臘醃齶膩騰臏羶臢輿艤艦艙艫艱艷藝節羋薌蕪蘆蓯葦藶莧萇蒼蘇蘋莖蘢蔦塋煢繭荊薦薘莢蕘"
    u"蓽蕎薈薺蕩榮葷滎犖熒蕁藎蓀蔭蕒葒葤藥蒞萊蓮蒔萵薟獲蕕瑩鶯蒓蘿螢營縈蕭薩蔥蕆蕢蔣蔞"
    u"藍薊蘺蕷鎣驀虆薔蘞藺藹薀蘄蘊藪蘚櫱虜慮虛蟲虯蟣蝨雖蝦蠆蝕蟻螞蠶蠔蜆蠱蠣蟶蠻蟄蛺蟯"
    u"螄蠐蛻蝸蠟蠅蟈蟬蠍螻蠑螿蟎蠨釁銜補襯袞襖裊褘襪襲襏裝襠褌褳襝褲襇褸襤見觀覎規覓視"
    u"覘覽覺覬覡覿覥覦覯覲覷觴觸觶誾譽謄訁計訂訃認譏訐訌討讓訕訖訓議訊記訒講諱謳詎訝訥"
    u"許訛論訩訟諷設訪訣證詁訶評詛識詗詐訴診詆謅詞詘詔詖譯詒誆誄試詿詩詰詼誠誅詵話誕詬"
    u"詮詭詢詣諍該詳詫諢詡譸誡誣語誚誤誥誘誨誑說誦誒請諸諏諾讀諑誹課諉諛誰諗調諂諒諄誶"
    u"談誼謀諶諜謊諫諧謔謁謂諤諭諼讒諮諳諺諦謎諞諝謨讜謖謝謠謗謚謙謐謹謾謫謭謬譚譖譙讕"
    u"譜譎讞譴譫讖豶貝貞負貟貢財責賢敗賬貨質販貪貧貶購貯貫貳賤賁貰貼貴貺貸貿費賀貽賊贄"
    u"賈賄貲賃賂贓資賅贐賕賑賚賒賦賭賫贖賞賜贔賙賡賠賧賴賵贅賻賺賽賾贋贊贇贈贍贛赬趙趕"
    u"趨趲躉躍蹌躒踐躂蹺蹕躚躋踴躊蹤躓躑躡蹣躕躥躪躦軀車軋軌軒軑軔轉軛輪軟轟軲軻轤軸軹"
    u"軼軤軫轢軺輕軾載輊轎輈輇輅較輒輔輛輦輩輝輥輞輬輟輜輳輻輯轀輸轡轅轄輾轆轍轔辭辯辮"
    u"邊遼達遷過邁運還這進遠違連遲邇逕跡適選遜遞邐邏遺遙鄧鄺鄔郵鄒鄴鄰郟鄶鄭鄆酈鄖鄲酇"
    u"醖醱醬釅釃釀釋鑒鑾鏨釒釓釔針釘釗釙釕釷釺釧釤鈒釩釣鍆釹鍚釵鈃鈣鈈鈦鉅鈍鈔鐘鈉鋇鋼"
    u"鈑鈐鑰欽鈞鎢鈎鈧鈁鈥鈄鈕鈀鈺錢鉦鉗鈷鉢鈳鉕鈽鈸鉞鑽鉬鉭鉀鈿鈾鐵鉑鈴鑠鉛鉚鉋鈰鉉鉈"
    u"鉍鈮鈹鐸鉶銬銠鉺鋩錏銪鋮鋏鋣鐃銍鐺銅鋁銱銦鎧鍘銖銑鋌銩銛鏵銓鎩鉿銚鉻銘錚銫鉸銥鏟"
    u"銃鐋銨銀銣鑄鐒鋪鋙錸鋱鏈鏗銷鎖鋰鋥鋤鍋鋯鋨鏽銼鋝鋒鋅鋶鐦鐧銳銻鋃鋟鋦錒錆鍺鍩錯錨"
    u"錛錡鍀錁錕錩錫錮鑼錘錐錦鑕鍁錈鍃錇錟錠鍵鋸錳錙鍥鍈鍇鏘鍶鍔鍤鍬鍛鎪鍠鍰鎄鍍鎂鏤鎡"
    u"鐨鎇鏌鎮鎛鎘鑷鎲鐫鎳鎿鎦鎬鎊鎰鎵鑌鎔鏢鏜鏝鏍鏰鏞鏡鏑鏃鏇鏐鐔鐝鐐鏷鑥鐓鑭鐠鑹鏹鐙"
    u"鑊鐳鐶鐲鐮鐿鑔鑣鑞鑱鑲長門閂閃閆閈閉問闖閏闈閒閎間閔閌悶閘鬧閨聞闥閩閭闓閥閣閡閫"
    u"鬮閱閬闍閾閹閶鬩閿閽閻閼闡闌闃闠闊闋闔闐闒闕闞闤隊陽陰陣階際陸隴陳陘陝隉隕險隨隱"
    u"隸雋難雛讎靂霧霽霢靄靚靜靨韃鞽韉韋韌韍韓韙韞韜韻頁頂頃頇項順須頊頑顧頓頎頒頌頏預"
    u"顱領頗頸頡頰頲頜潁熲頦頤頻頮頹頷頴穎顆顒顎顓顏額顳顢顛顙顥顫顬顴風颺颭颮颯颶颸颼"
    u"颻飀飄飆飈飛饗饜飠飣飢飥餳飩餼飪飫飭飯飲餞飾飽飼飿飴餌饒餉餄餎餃餏餅餑餖餓餒餕餜"
    u"餛餡館餷饋餶餿饞饁饃餺餾饈饉饅饊饌饢馬馭馱馴馳驅馹駁驢駔駛駟駙駒騶駐駝駑駕驛駘驍"
    u"罵駰驕驊駱駭駢驫驪騁驗騂駸駿騏騎騍騅騌驌驂騙騭騤騷騖驁騮騫騸驃騾驄驏驟驥驦驤髏髖"
    u"髕鬢魘魎魚魛魢魷魨魯魴䰾魺鮁鮃鮎鱸鮋鮓鮒鮊鮑鱟鮍鮐鮭鮚鮳鮪鮞鮦鰂鮜鱠鱭鮫鮮鮺鮝鱘"
    u"鯁鱺鰱鰹鯉鰣鰷鯀鯊鯇鮶鯽鯒鯖鯪鯕鯫鯡鯤鯧鯝鯢鯰鯛鯨鰺鯴鯔鱝鰈鰏鱨鯷鰮鰃鰓鰐鰍鰒鰉"
    u"鰁鱂鯿鰠鰲鰭鰨鰥鰩鰟鰜鰾鱈鱉鰻鰵䲁鰼鱖鱔鱗鱒鱯鱤鱧鳥鳩雞鳶鳴鳲鷗鴉鶬鴇鴆鴣鶇鸕鴨"
    u"鴞鴦鴒鴟鴝鴛鷽鴕鷥鷙鴯鴰鵂鴴鵃鴿鸞鴻鵐鵓鸝鵑鵠鵝鵒鷳鵜鵡鵲鶓鵪鵾鵯鵬鵮鶉鶊鵷鷫鶘"
    u"鶡鶚鶻鶖鷀鶥鶩鷊鷂鶲鶹鶺鷁鶼鶴鷖鸚鷓鷚鷯鷦鷲鷸鷺鸇鷹鸌鸏鸛鸘麥麩黃黌黶黷黲黽黿鼉"
    u"鞀鼴齊齏齒齔齕齗齟齡齙齠齜齦齬齪齲齷龍龔龕龜";

constexpr size_t pairCount = std::size(simplifiedForms) - 1;
static_assert(std::size(traditionalForms) - 1 == pairCount);

// A glyph counts for a form only when the form matches it this well (a
// glyph the model placed badly matches neither) and this much better than
// the other form.
constexpr double goodMatch = 0.5;
constexpr double clearMargin = 0.05;
// The clear glyphs a line needs to keep a form of its own.
constexpr int lineOwnVotes = 3;
// Chinese glyphs fill about this much of the font's pixel size.
constexpr double glyphFill = 0.92;

const std::vector<size_t>& byTraditionalForm() {
    static const std::vector<size_t> order = [] {
        std::vector<size_t> indices(pairCount);
        for (size_t i = 0; i < pairCount; ++i) {
            indices[i] = i;
        }
        std::sort(indices.begin(), indices.end(),
                  [](size_t a, size_t b) { return traditionalForms[a] < traditionalForms[b]; });
        return indices;
    }();
    return order;
}

// Ink, 0 (none) to 1, of a rectangle of pixels.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    float at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

Ink inkOf(const QImage& gray, const QRect& rect) {
    Ink ink{rect.width(), rect.height(), {}};
    ink.values.reserve(size_t(rect.width()) * size_t(rect.height()));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ink.values.push_back(float(255 - row[x]) / 255.0f);
        }
    }
    return ink;
}

// The outlines are taken at this pixel size and scaled from it.
constexpr double outlineSize = 100;

// One form drawn from its outline at the pixel size, cropped to its ink
// with a pixel of paper around it (so that a placement over a neighbour's
// strokes costs). Outlines, unlike text, leave no glyph images behind in
// the font's caches.
Ink rendered(const QPainterPath& outline, int pixelSize) {
    const QPainterPath path =
        QTransform::fromScale(pixelSize / outlineSize, pixelSize / outlineSize).map(outline);
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty()) {
        return {};
    }
    QImage canvas(int(std::ceil(bounds.width())) + 2, int(std::ceil(bounds.height())) + 2,
                  QImage::Format_Grayscale8);
    canvas.fill(255);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(1 - bounds.left(), 1 - bounds.top());
    painter.fillPath(path, Qt::black);
    painter.end();
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y) {
        const uchar* row = canvas.constScanLine(y);
        int first = -1;
        int last = -1;
        for (int x = 0; x < canvas.width(); ++x) {
            if (row[x] < 128) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first >= 0) {
            ink |= QRect(first, y, last - first + 1, 1);
        }
    }
    return ink.isEmpty() ? Ink{} : inkOf(canvas, ink.adjusted(-1, -1, 1, 1));
}

// The best normalised correlation of the form placed anywhere in the area.
double bestCorrelation(const Ink& area, const Ink& form) {
    if (form.values.empty() || form.width > area.width || form.height > area.height) {
        return -1;
    }
    const double count = double(form.values.size());
    double formMean = 0;
    for (const float value : form.values) {
        formMean += value;
    }
    formMean /= count;
    std::vector<float> centred(form.values.size());
    double formSquares = 0;
    for (size_t i = 0; i < centred.size(); ++i) {
        centred[i] = float(form.values[i] - formMean);
        formSquares += double(centred[i]) * centred[i];
    }
    if (formSquares <= 1e-6) {
        return -1;
    }
    // Sums of the page's ink and of its squares over any rectangle.
    const size_t stride = size_t(area.width) + 1;
    std::vector<double> sums(stride * (size_t(area.height) + 1));
    std::vector<double> squares(sums.size());
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const double value = area.at(x, y);
            const size_t at = size_t(y + 1) * stride + size_t(x + 1);
            sums[at] = value + sums[at - 1] + sums[at - stride] - sums[at - stride - 1];
            squares[at] =
                value * value + squares[at - 1] + squares[at - stride] - squares[at - stride - 1];
        }
    }
    const auto over = [&](const std::vector<double>& table, int left, int top) {
        const size_t a = size_t(top) * stride + size_t(left);
        const size_t b = size_t(top + form.height) * stride + size_t(left);
        return table[b + size_t(form.width)] - table[b] - table[a + size_t(form.width)] + table[a];
    };
    const auto correlation = [&](int left, int top) {
        const double sum = over(sums, left, top);
        const double variance = over(squares, left, top) - sum * sum / count;
        if (variance <= 1e-6) {
            return -1.0;
        }
        // The centred form sums to zero, so the page's mean drops out of the
        // cross term.
        double cross = 0;
        for (int y = 0; y < form.height; ++y) {
            const float* page = &area.values[size_t(top + y) * size_t(area.width) + size_t(left)];
            const float* drawn = &centred[size_t(y) * size_t(form.width)];
            for (int x = 0; x < form.width; ++x) {
                cross += double(page[x]) * drawn[x];
            }
        }
        return cross / std::sqrt(variance * formSquares);
    };
    // Every other place first, then the neighbours of the best few: a
    // glyph's peak is a few pixels wide.
    const int lastLeft = area.width - form.width;
    const int lastTop = area.height - form.height;
    struct Place {
        double value;
        int left;
        int top;
    };
    std::array<Place, 3> leaders;
    leaders.fill(Place{-2, 0, 0});
    for (int top = 0; top <= lastTop; top += 2) {
        for (int left = 0; left <= lastLeft; left += 2) {
            const Place place{correlation(left, top), left, top};
            if (place.value > leaders.back().value) {
                leaders.back() = place;
                std::sort(leaders.begin(), leaders.end(),
                          [](const Place& a, const Place& b) { return a.value > b.value; });
            }
        }
    }
    double best = -1;
    for (const Place& leader : leaders) {
        if (leader.value < -1) {
            continue;
        }
        for (int top = std::max(0, leader.top - 1); top <= std::min(lastTop, leader.top + 1);
             ++top) {
            for (int left = std::max(0, leader.left - 1);
                 left <= std::min(lastLeft, leader.left + 1); ++left) {
                best = std::max(best, correlation(left, top));
            }
        }
    }
    return best;
}

} // namespace

namespace ChineseVariants {

std::optional<Pair> pairOf(char32_t character) {
    if (character > 0xFFFF) {
        return std::nullopt;
    }
    const char16_t unit = char16_t(character);
    const char16_t* end = simplifiedForms + pairCount;
    const char16_t* found = std::lower_bound(simplifiedForms, end, unit);
    if (found != end && *found == unit) {
        const size_t index = size_t(found - simplifiedForms);
        return Pair{simplifiedForms[index], traditionalForms[index]};
    }
    const std::vector<size_t>& order = byTraditionalForm();
    const auto other =
        std::lower_bound(order.begin(), order.end(), unit, [](size_t index, char16_t value) {
            return traditionalForms[index] < value;
        });
    if (other != order.end() && traditionalForms[*other] == unit) {
        return Pair{simplifiedForms[*other], traditionalForms[*other]};
    }
    return std::nullopt;
}

QString inForm(const QString& text, Variant form) {
    QString written = text;
    for (QChar& unit : written) {
        if (const auto pair = pairOf(unit.unicode())) {
            unit = QChar(form == Variant::traditional ? pair->traditional : pair->simplified);
        }
    }
    return written;
}

Votes& Votes::operator+=(const Votes& other) {
    simplified += other.simplified;
    traditional += other.traditional;
    return *this;
}

Votes votesOf(const QList<GlyphMatch>& matches) {
    Votes votes;
    for (const GlyphMatch& match : matches) {
        const double lead = match.traditional - match.simplified;
        if (lead > clearMargin && match.traditional >= goodMatch) {
            ++votes.traditional;
        } else if (lead < -clearMargin && match.simplified >= goodMatch) {
            ++votes.simplified;
        }
    }
    return votes;
}

Variant lineVariant(Votes line, Votes region) {
    if (line.traditional >= lineOwnVotes && line.traditional > 3 * line.simplified) {
        return Variant::traditional;
    }
    if (line.simplified >= lineOwnVotes && line.simplified > 3 * line.traditional) {
        return Variant::simplified;
    }
    return region.traditional > 2 * region.simplified ? Variant::traditional : Variant::simplified;
}

Outlines::Outlines(const QList<Pair>& pairs) {
    // Fonts need the application's font database.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    // Any font with both forms serves: the glyphs are compared by shape.
    QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("Noto Sans CJK SC")),
                                       QFontDatabase::SimplifiedChinese);
    if (!font.isValid()) {
        return;
    }
    font.setPixelSize(outlineSize);
    for (const Pair& pair : pairs) {
        for (const char32_t form : {pair.simplified, pair.traditional}) {
            if (m_paths.contains(form)) {
                continue;
            }
            const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&form, 1));
            if (glyphs.size() == 1 && glyphs.front() != 0) {
                m_paths.insert(form, font.pathForGlyph(glyphs.front()));
            }
        }
    }
}

const QPainterPath* Outlines::find(char32_t form) const {
    const auto found = m_paths.constFind(form);
    return found == m_paths.constEnd() ? nullptr : &found.value();
}

std::optional<GlyphMatch> matchGlyph(const QImage& line, const QRect& glyph, const Pair& pair,
                                     const Outlines& outlines) {
    const QPainterPath* simplified = outlines.find(pair.simplified);
    const QPainterPath* traditional = outlines.find(pair.traditional);
    if (!simplified || !traditional || glyph.height() < 6 ||
        line.format() != QImage::Format_Grayscale8) {
        return std::nullopt;
    }
    const int em = glyph.height();
    // The model's placement is off by up to half a glyph or more either
    // way, and by a few pixels up or down.
    const int slack = 4 + em / 8;
    const QRect area =
        QRect(glyph.center().x() - em * 5 / 4, glyph.top() - slack, em * 5 / 2, em + 2 * slack)
            .intersected(line.rect());
    if (area.isEmpty()) {
        return std::nullopt;
    }
    const Ink page = inkOf(line, area);
    // The font's size for the height is known only roughly: a tenth either
    // way, in steps of a pixel on small text.
    const double size = em / glyphFill;
    const int smallest = std::max(4, int(std::lround(size * 0.88)));
    const int largest = std::max(smallest, int(std::lround(size * 1.12)));
    const int step = std::max(1, int(std::lround(size / 16)));
    GlyphMatch match{-1, -1};
    for (int pixelSize = smallest; pixelSize <= largest; pixelSize += step) {
        match.simplified =
            std::max(match.simplified, bestCorrelation(page, rendered(*simplified, pixelSize)));
        match.traditional =
            std::max(match.traditional, bestCorrelation(page, rendered(*traditional, pixelSize)));
    }
    if (match.simplified <= -1 && match.traditional <= -1) {
        return std::nullopt;
    }
    return match;
}

} // namespace ChineseVariants
